# The win32 tree: zsfx.exe (the extractor template) and uidriver.exe.
set(RESGEN_EXECUTABLE "" CACHE FILEPATH "resgen built by the host tree")
if(NOT RESGEN_EXECUTABLE)
  message(FATAL_ERROR "pass -DRESGEN_EXECUTABLE=<host tree>/tools/resgen/resgen")
endif()

add_custom_command(
  OUTPUT ${ZSFX_GENERATED_RESOURCES}
  COMMAND ${RESGEN_EXECUTABLE} ${ZSFX_RESOURCE_INPUTS} ${ZSFX_GENERATED_RESOURCES}
  DEPENDS ${RESGEN_EXECUTABLE} ${ZSFX_RESOURCE_INPUTS}
  COMMENT "Generating the MessageTable and dialog templates")

file(GLOB ZSFX_WIN32_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/app/win32/*.cpp
  ${PROJECT_SOURCE_DIR}/src/ui/win32/*.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/win32/*.cpp)

# The stub carries no C runtime start-up, no exceptions, no RTTI and no
# unwind tables; it imports only system DLLs and ends with ExitProcess.
# Optimised for size (-Oz, and small functions stay calls rather than being
# copied into each caller) but for the decoder and its stages, whose speed
# is the extraction's; the whole-program link keeps each module's options.
# Windows keeps the i386 stack 4-byte aligned, so the stub neither realigns
# every function's stack to 16 bytes nor pads its arrays to 32; its one
# vector routine (the CRC-32's folding) keeps its values in registers, and
# the compiler would realign the stack of a routine that spilled them. Nor
# may the compiler turn the program's own small loops into calls to the C
# library (TextLength into strlen).
set(ZSFX_STUB_CODE_FLAGS
  -Oz -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fno-threadsafe-statics -fno-stack-protector -fno-ident -fomit-frame-pointer
  -fno-inline-small-functions -mpreferred-stack-boundary=2 -malign-data=abi
  -fno-tree-loop-distribute-patterns)
set(ZSFX_STUB_FLAGS ${ZSFX_STUB_CODE_FLAGS}
  -Wall -Wextra -Wno-unused-parameter -Wno-cast-function-type)
# The decoder's fast loop and the CRC-32's block update ask for -O2
# themselves (BUILT_FOR_SPEED, src/engine/speed_build.h): measured faster
# for a few hundred bytes.
set(ZSFX_ENGINE_LEVEL -Os -finline-small-functions)

# The stub is optimised as one whole program at link time: calls between
# modules then pass their arguments in registers and small helpers fold into
# their callers, which takes about 3.5 KB off the code. ld's LTO plugin
# crashes in this binutils, so the objects carry their ordinary code as well
# (fat) and the compiler driver runs the link-time step itself.
set(ZSFX_STUB_LTO_FLAGS -flto -ffat-lto-objects)
set(ZSFX_STUB_LTO_LINK_FLAGS -flto -fno-use-linker-plugin -fwhole-program)

# The driver finds LTO objects only when they are named on its command line,
# not inside the temporary archive that CMake's MinGW rule links by default;
# the object lists here are short, so they are passed directly.
set(CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")

# The Windows resources: the icon in four sizes and the version information,
# generated from their descriptions, and the manifest.
set(ZSFX_ICON_FILE ${CMAKE_BINARY_DIR}/generated/zsfx.ico)
set(ZSFX_VERSION_FILE ${CMAKE_BINARY_DIR}/generated/version.bin)
set(ZSFX_MANIFEST_FILE ${PROJECT_SOURCE_DIR}/src/platform/win32/zsfx.manifest)
add_custom_command(
  OUTPUT ${ZSFX_ICON_FILE}
  COMMAND python3 ${PROJECT_SOURCE_DIR}/tools/icongen/icongen.py ${ZSFX_ICON_FILE}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/icongen/icongen.py
  COMMENT "Drawing the icon")
add_custom_command(
  OUTPUT ${ZSFX_VERSION_FILE}
  COMMAND python3 ${PROJECT_SOURCE_DIR}/tools/versiongen/versiongen.py ${PROJECT_VERSION} ${ZSFX_VERSION_FILE}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/versiongen/versiongen.py
  COMMENT "Writing the version information")
set(ZSFX_RC_FILE ${CMAKE_BINARY_DIR}/generated/zsfx.rc)
configure_file(${PROJECT_SOURCE_DIR}/src/platform/win32/zsfx.rc.in ${ZSFX_RC_FILE} @ONLY)

add_executable(zsfx WIN32 ${ZSFX_PORTABLE_SOURCES} ${ZSFX_WIN32_SOURCES}
  ${ZSFX_GENERATED_RESOURCES} ${ZSFX_RC_FILE})
target_include_directories(zsfx PRIVATE ${PROJECT_SOURCE_DIR}/src)
# The resource compiler's dependency scan sees #include lines only.
set_source_files_properties(${ZSFX_RC_FILE} PROPERTIES
  OBJECT_DEPENDS "${ZSFX_ICON_FILE};${ZSFX_VERSION_FILE};${ZSFX_MANIFEST_FILE}")
target_compile_options(zsfx PRIVATE ${ZSFX_STUB_FLAGS} ${ZSFX_STUB_LTO_FLAGS})
target_link_options(zsfx PRIVATE ${ZSFX_STUB_CODE_FLAGS} ${ZSFX_STUB_LTO_LINK_FLAGS}
  -nostdlib -mwindows -s -Wl,--gc-sections -Wl,-e,_ProcessEntry@0 -Wl,--enable-stdcall-fixup
  -Wl,-T,${PROJECT_SOURCE_DIR}/src/platform/win32/zsfx.ld)
file(GLOB ZSFX_ENGINE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/engine/*.cpp)
set_source_files_properties(${ZSFX_ENGINE_SOURCES} PROPERTIES COMPILE_OPTIONS "${ZSFX_ENGINE_LEVEL}")
set_property(TARGET zsfx APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/win32/zsfx.ld)
target_link_libraries(zsfx PRIVATE kernel32 user32 gdi32 advapi32 shell32 msvcrt gcc)
set_target_properties(zsfx PROPERTIES OUTPUT_NAME zsfx SUFFIX .exe)

# What names marked UTF-8 cost: the modules that exist for them alone.
set(ZSFX_OBJECTS ${CMAKE_BINARY_DIR}/CMakeFiles/zsfx.dir/src)
set(ZSFX_WIDE_NAME_OBJECTS ${ZSFX_OBJECTS}/base/utf8.cpp.obj ${ZSFX_OBJECTS}/archive/entry_paths.cpp.obj
  ${ZSFX_OBJECTS}/platform/win32/wide_names_win32.cpp.obj)
add_custom_command(TARGET zsfx POST_BUILD
  COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/pack-headers $<TARGET_FILE:zsfx>
  COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/stamp-entry-point $<TARGET_FILE:zsfx>
  COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/print-size $<TARGET_FILE:zsfx>
    --part "wide names" ${ZSFX_WIDE_NAME_OBJECTS})

enable_testing()
add_test(NAME stub.image COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/stub/stub_image_test.py $<TARGET_FILE:zsfx>)
if(NOT ZSFX_HOST_TREE)
  get_filename_component(ZSFX_HOST_TREE "${RESGEN_EXECUTABLE}/../../.." ABSOLUTE)
endif()
# pefile is a Debian package, installed for the system's Python.
add_test(NAME stub.resources COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/stub/resources_test.py
  $<TARGET_FILE:zsfx> ${ZSFX_HOST_TREE}/tools/builder/zsfx-build ${PROJECT_VERSION})

add_subdirectory(bench/wine)
if(EXISTS ${PROJECT_SOURCE_DIR}/tools/uidriver/CMakeLists.txt)
  add_subdirectory(tools/uidriver)
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
  add_subdirectory(tests/e2e)
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/install/CMakeLists.txt)
  add_subdirectory(tests/install)
endif()
