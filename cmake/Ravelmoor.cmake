# Project-wide compile settings and the helpers every folder uses.

add_library(ravelmoor_options INTERFACE)
target_compile_options(ravelmoor_options INTERFACE -Wall -Wextra)
target_include_directories(ravelmoor_options INTERFACE ${PROJECT_SOURCE_DIR})
if(RAVELMOOR_GC_STRESS)
  target_compile_definitions(ravelmoor_options INTERFACE RAVELMOOR_GC_STRESS=1)
endif()

if(RAVELMOOR_SANITIZE)
  # vptr checks need RTTI, which the runtime is built without.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize=vptr -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Compiled bodies are called through one generic function type; clang's function check rejects that.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fno-sanitize=function)
  endif()
endif()

# A runtime library: no RTTI, project warnings, include root at the top of the tree.
function(ravelmoor_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC ravelmoor_options)
  target_compile_options(${name} PRIVATE -fno-rtti)
  if(RAVELMOOR_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Coverage for the fuzz targets inside every runtime library.
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(${name} INTERFACE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# One GoogleTest executable per top-level folder, registered test by test with CTest.
find_package(GTest QUIET)
function(ravelmoor_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ravelmoor_options GTest::gtest GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "RAVELMOOR_MODE=headless;TZ=UTC")
endfunction()

function(ravelmoor_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} ravelmoor_options benchmark::benchmark)
endfunction()
