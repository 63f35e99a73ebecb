# The host tree: the builder, the host front end, resgen, unit and
# integration tests, benchmarks and fuzzers.
option(ZSFX_SANITIZE "build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
option(ZSFX_FUZZ "build the fuzz targets with libFuzzer (clang)" OFF)
enable_testing()

if(ZSFX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(ZSFX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

find_package(ZLIB REQUIRED)

add_subdirectory(tools/resgen)
add_custom_command(
  OUTPUT ${ZSFX_GENERATED_RESOURCES}
  COMMAND resgen ${ZSFX_RESOURCE_INPUTS} ${ZSFX_GENERATED_RESOURCES}
  DEPENDS resgen ${ZSFX_RESOURCE_INPUTS}
  COMMENT "Generating the MessageTable and dialog templates")

file(GLOB ZSFX_HOST_BACKEND_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/platform/host/*.cpp
  ${PROJECT_SOURCE_DIR}/src/ui/headless/*.cpp)

# The extractor's portable code over the host backend of the platform seam
# and the headless window backend.
add_library(zsfx_core STATIC ${ZSFX_PORTABLE_SOURCES} ${ZSFX_HOST_BACKEND_SOURCES}
  ${ZSFX_GENERATED_RESOURCES})
target_include_directories(zsfx_core PUBLIC ${PROJECT_SOURCE_DIR}/src)

if(ZSFX_FUZZ)
  set(ZSFX_HOST_SUBDIRECTORIES tools/hostrun tests/fuzz)
else()
  set(ZSFX_HOST_SUBDIRECTORIES tools/hostrun tools/builder tests/unit tests/integration tests/reliability
    tests/fuzz bench tests/layers tests/docs tests/format)
endif()
foreach(dir IN LISTS ZSFX_HOST_SUBDIRECTORIES)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endforeach()

include(cmake/package.cmake)
