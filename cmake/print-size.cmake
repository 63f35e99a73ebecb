file(SIZE ${FILE} size)
math(EXPR kib "(${size} + 1023) / 1024")
message(STATUS "zsfx.exe: ${size} bytes (${kib} KiB; goal 32 KiB)")
