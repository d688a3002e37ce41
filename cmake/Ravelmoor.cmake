# Project-wide compile settings and the helpers every folder uses.

add_library(ravelmoor_options INTERFACE)
target_compile_options(ravelmoor_options INTERFACE -Wall -Wextra)
target_include_directories(ravelmoor_options INTERFACE ${PROJECT_SOURCE_DIR})
if(RAVELMOOR_GC_STRESS)
  target_compile_definitions(ravelmoor_options INTERFACE RAVELMOOR_GC_STRESS=1)
endif()

# g++ collects its own garbage from a heap of 128 MB, which a unity unit passes many times over: a
# collection only once the heap is past 512 MB, and then only after it has grown fivefold, takes a
# tenth off a large unit's compile time for a third more memory (1.4 GB for the largest unit).
add_compile_options("$<$<COMPILE_LANG_AND_ID:CXX,GNU>:--param=ggc-min-expand=400;--param=ggc-min-heapsize=524288>"
                    "$<$<COMPILE_LANG_AND_ID:C,GNU>:--param=ggc-min-expand=400;--param=ggc-min-heapsize=524288>")

# lld links the large test executables (the sanitizers' runtime, line tables) in under half the
# processor time of the default linker; where it is missing the default linker is used.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld RAVELMOOR_HAVE_LLD)
if(RAVELMOOR_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Programs that run during the build (the block generator, the movie writer) are compiled plain in
# the sanitizer and race-check builds: their output is what the tests read, and instrumented they
# took a twentieth of the cold sanitizer build. ravelmoor_build_tool adds them.
macro(ravelmoor_instrumented kind)
  foreach(option IN ITEMS ${ARGN})
    string(REPLACE "," "$<COMMA>" option "${option}")
    cmake_language(CALL add_${kind}_options "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:RAVELMOOR_BUILD_TOOL>>>:${option}>")
  endforeach()
endmacro()
if(RAVELMOOR_SANITIZE)
  # vptr checks need RTTI, which the runtime is built without.
  ravelmoor_instrumented(compile -fsanitize=address,undefined,float-cast-overflow -fno-sanitize=vptr
                         -fno-sanitize-recover=all -fno-omit-frame-pointer)
  ravelmoor_instrumented(link -fsanitize=address,undefined)
  # The programs the tests start (the runner among them) start without applying their relocations.
  add_link_options(-no-pie)
  # Compiled bodies are called through one generic function type; clang's function check rejects that.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    ravelmoor_instrumented(compile -fno-sanitize=function)
  endif()
endif()

# Worker players run natives and the VM on other threads; this build is how their shared state is
# checked for data races. It cannot be combined with the address sanitizer.
if(RAVELMOOR_TSAN)
  if(RAVELMOOR_SANITIZE)
    message(FATAL_ERROR "RAVELMOOR_TSAN and RAVELMOOR_SANITIZE cannot be used together")
  endif()
  ravelmoor_instrumented(compile -fsanitize=thread -fno-omit-frame-pointer)
  ravelmoor_instrumented(link -fsanitize=thread)
  # The script's memory fence and the terminate request must stay real fences; g++ warns that the
  # race checker does not model them, which holds for every fence and says nothing about ours.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-tsan)
  endif()
endif()

# Unity builds: each target compiles its sources in batches, one translation unit per batch, so the
# headers they share are parsed and their inline code compiled once per batch instead of once per
# file. Meant for cold builds (CI); incremental builds stay per file. A batch holds files of one
# folder only, so names private to a file (anonymous namespaces, statics) need only be unique
# within its folder, and a file added to one folder never regroups the others. A file that cannot
# share a batch sets SKIP_UNITY_BUILD_INCLUSION; a target whose files are unusually heavy or light
# sets its own UNITY_BUILD_BATCH_SIZE. A batch size of 0 puts each folder of a target in one unit:
# tools/unity-check.sh uses it to find every clash at once.
set(RAVELMOOR_UNITY_BATCH_SIZE 12 CACHE STRING "Source files of one folder per unity translation unit (0: all)")
# Runtime libraries take twice as many: their instrumented units gain from sharing more headers,
# where test code (GoogleTest's expansions, uninstrumented) compiled slower in larger units.
set(RAVELMOOR_LIBRARY_UNITY_BATCH_SIZE 24 CACHE STRING "Source files of one folder per unity translation unit of a runtime library")
# A second build whose batches start half a batch later puts other files before each one: a file
# that compiles only after an earlier file of its batch has included what it uses fails in one of
# the two, and so do names of neighbours that a file added to the folder would bring together.
option(RAVELMOOR_UNITY_SHIFTED "Start each folder's unity batches half a batch later" OFF)
if(RAVELMOOR_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_MODE GROUP)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${RAVELMOOR_UNITY_BATCH_SIZE})
  # g++ takes the files a batch includes for headers and warns about every test whose fixture lives
  # in an anonymous namespace; compiled on their own the same files are fine.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-subobject-linkage)
  endif()
  # Groups are assigned once every folder has added its targets and their sources.
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL ravelmoor_unity_groups_everywhere)
endif()

function(ravelmoor_unity_groups target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(batch_size ${target} UNITY_BUILD_BATCH_SIZE)
  if(RAVELMOOR_UNITY_BATCH_SIZE EQUAL 0)
    set(batch_size 0)
  endif()
  set(by_folder)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    if(IS_ABSOLUTE ${source})
      set(path ${source})
    else()
      set(path ${source_dir}/${source})
      if(NOT EXISTS ${path})
        set(path ${binary_dir}/${source})
      endif()
    endif()
    cmake_path(NORMAL_PATH path)
    get_source_file_property(skipped ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(skipped)
      continue()
    endif()
    cmake_path(GET path PARENT_PATH folder)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${folder} generated)
    if(generated)
      cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${PROJECT_BINARY_DIR})
    else()
      cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
    endif()
    string(MAKE_C_IDENTIFIER ${folder} key)
    list(APPEND by_folder ${key})
    set(files_${key} ${files_${key}} ${path})
  endforeach()
  list(REMOVE_DUPLICATES by_folder)
  foreach(key IN LISTS by_folder)
    list(SORT files_${key})
    set(index 0)
    if(RAVELMOOR_UNITY_SHIFTED AND batch_size GREATER 1)
      math(EXPR index "${batch_size} / 2")
    endif()
    foreach(source IN LISTS files_${key})
      if(batch_size GREATER 0)
        math(EXPR batch "${index} / ${batch_size}")
      else()
        set(batch 0)
      endif()
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${key}_${batch})
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
endfunction()

function(ravelmoor_unity_groups_in directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(unity ${target} UNITY_BUILD)
    if(unity)
      ravelmoor_unity_groups(${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    ravelmoor_unity_groups_in(${subdirectory})
  endforeach()
endfunction()

function(ravelmoor_unity_groups_everywhere)
  ravelmoor_unity_groups_in(${PROJECT_SOURCE_DIR})
endfunction()

# A runtime library: no RTTI, project warnings, include root at the top of the tree.
function(ravelmoor_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC ravelmoor_options)
  target_compile_options(${name} PRIVATE -fno-rtti)
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${RAVELMOOR_LIBRARY_UNITY_BATCH_SIZE})
  if(RAVELMOOR_UNITY AND NOT RAVELMOOR_UNITY_SHIFTED)
    set_property(GLOBAL APPEND PROPERTY RAVELMOOR_LIBRARY_HEADER_USERS ${name})
    # A deferred call reads its arguments when it runs: the name is written into it now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL ravelmoor_note_package_flags ${name})")
  endif()
  if(RAVELMOOR_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Coverage for the fuzz targets inside every runtime library.
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(${name} INTERFACE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# GoogleTest's header, which every test file includes, parsed once for all the test executables
# whose own compile options are the same: a small target made for those options precompiles it,
# and they reuse it (reusing another executable's would make them wait for its whole build). Who
# shares is settled once every folder has set its options (RTTI, optimisation); gcc checks that
# each user's flags and macros fit and otherwise, warning, parses the header itself.
function(ravelmoor_test_precompiled_headers name)
  if(RAVELMOOR_UNITY)
    set_property(GLOBAL APPEND PROPERTY RAVELMOOR_PRECOMPILED_HEADER_USERS ${name})
  endif()
endfunction()

# Runtime libraries share the same way the standard headers most of their files include (the
# heaviest libraries compile in 7 to 11 percent less processor time in the sanitizer build). The shifted build, there to show files that
# compile only thanks to what others include, leaves them out. Build tools compiled plain get their
# own copy; the few libraries whose packages add compile flags (pkg-config's -pthread,
# -D_REENTRANT), which change what the standard headers define, parse them themselves.
set(RAVELMOOR_LIBRARY_HEADERS <algorithm> <atomic> <cmath> <cstdint> <cstring> <functional> <map> <memory>
    <mutex> <optional> <string> <string_view> <unordered_map> <utility> <vector>)

function(ravelmoor_share_header users prefix)
  foreach(user IN LISTS users)
    get_target_property(options ${user} COMPILE_OPTIONS)
    if(NOT options)
      set(options)
    endif()
    get_target_property(plain ${user} RAVELMOOR_BUILD_TOOL)
    if(NOT plain)
      set(plain OFF)
    endif()
    set(sorted ${options} ${plain})
    list(SORT sorted)
    string(MD5 key "${sorted}")
    string(SUBSTRING ${key} 0 8 key)
    set(maker ravelmoor_${prefix}_header_${key})
    if(NOT TARGET ${maker})
      set(source ${PROJECT_BINARY_DIR}/tests/${maker}.cpp)
      file(CONFIGURE OUTPUT ${source} CONTENT "// Compiled for the precompiled header only.\n")
      add_library(${maker} OBJECT ${source})
      target_link_libraries(${maker} PRIVATE ravelmoor_options ${ARGN})
      target_compile_options(${maker} PRIVATE ${options})
      set_target_properties(${maker} PROPERTIES RAVELMOOR_BUILD_TOOL ${plain})
      if(prefix STREQUAL "gtest")
        target_precompile_headers(${maker} PRIVATE <gtest/gtest.h>)
      else()
        target_precompile_headers(${maker} PRIVATE ${RAVELMOOR_LIBRARY_HEADERS})
      endif()
    endif()
    target_precompile_headers(${user} REUSE_FROM ${maker})
  endforeach()
endfunction()

# Run at the end of the library's own folder, where the packages' imported targets are visible.
function(ravelmoor_note_package_flags name)
  get_target_property(links ${name} LINK_LIBRARIES)
  foreach(link IN LISTS links)
    if(TARGET ${link})
      get_target_property(imported ${link} IMPORTED)
      if(imported)
        get_target_property(options ${link} INTERFACE_COMPILE_OPTIONS)
        get_target_property(definitions ${link} INTERFACE_COMPILE_DEFINITIONS)
        if(options OR definitions)
          set_target_properties(${name} PROPERTIES RAVELMOOR_PACKAGE_FLAGS ON)
        endif()
      endif()
    endif()
  endforeach()
endfunction()

function(ravelmoor_share_precompiled_headers)
  get_property(users GLOBAL PROPERTY RAVELMOOR_PRECOMPILED_HEADER_USERS)
  ravelmoor_share_header("${users}" gtest GTest::gtest)
  get_property(libraries GLOBAL PROPERTY RAVELMOOR_LIBRARY_HEADER_USERS)
  set(users)
  foreach(library IN LISTS libraries)
    get_target_property(flagged ${library} RAVELMOOR_PACKAGE_FLAGS)
    if(NOT flagged)
      list(APPEND users ${library})
    endif()
  endforeach()
  ravelmoor_share_header("${users}" std)
endfunction()
if(RAVELMOOR_UNITY)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL ravelmoor_share_precompiled_headers)
endif()

# What CI checks is the libraries: test code is compiled without the sanitizers' instrumentation
# (their runtime stays linked, so every check inside the libraries still reports) and, in the
# optimised build, at -O1. Much of a cold build is GoogleTest's assertion expansions, which take
# up to three times as long to compile instrumented, and a third longer at -O2 than at -O1. In the
# sanitizer build they compile at -O0, a third faster again, except suites whose tests count what
# the collector's conservative stack scan keeps (keep_optimisation: the collector's own): an -O0
# frame keeps every local's stack slot, and with it the object it last held. The suites where
# optimisation changes what the collector sees run optimised in the optimised build.
function(ravelmoor_test_code_options name keep_optimisation)
  if(RAVELMOOR_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=all)
    if(NOT keep_optimisation)
      target_compile_options(${name} PRIVATE -O0)
    endif()
  elseif(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT RAVELMOOR_TSAN)
    target_compile_options(${name} PRIVATE -O1)
  endif()
  # Optimised, g++ 12 reports copies inside std::string's own operator+ as overflowing (a known
  # false report of that release); the libraries keep the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
endfunction()

# One GoogleTest executable per top-level folder, registered with CTest by suites.
find_package(GTest QUIET)
function(ravelmoor_test name)
  cmake_parse_arguments(T "KEEP_OPTIMISATION" "" "SOURCES;LIBS;LONG_SUITES;SPLIT_SUITES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ravelmoor_options GTest::gtest GTest::gmock GTest::gtest_main)
  ravelmoor_test_precompiled_headers(${name})
  ravelmoor_test_code_options(${name} ${T_KEEP_OPTIMISATION})
  # Linked position-dependent: a sanitized test executable carries some sixty megabytes of
  # relocations, which each test process would apply before its first test.
  target_link_options(${name} PRIVATE -no-pie)
  ravelmoor_register_tests(${name} LONG_SUITES ${T_LONG_SUITES} SPLIT_SUITES ${T_SPLIT_SUITES})
endfunction()

# Each GoogleTest suite of the executable, or a few small neighbouring ones together, is one CTest
# entry, "executable.Suite" or "executable.Suite+Suite+..." labelled with the executable's name,
# found when CTest starts (cmake/TestSuites.cmake): its tests share a process, and a failure prints
# the entry's whole output with the failing tests named. Every test runs
# through env with the headless mode and UTC; the GL driver renders on the test's own thread and
# writes no shader cache into the home folder. The leak checker scans thread-local storage but
# does not follow __tls_get_addr: the dynamic-TLS records of libraries the GL driver opens and
# closes made its thread tracer crash at exit after tests had passed. Scanning it keeps system
# blocks held there from looking lost, so a passing process has no leak candidates to symbolize
# at exit (which cost a fifth of a CPU second per test process).
# Temporary files go under the build folder (TMPDIR), where a test that stops early leaves them.
# LONG_SUITES wait on programs, servers or real time: they start before the rest, as CTest on a
# fresh machine knows none of the tests' times. SPLIT_SUITES are long suites whose tests each take
# long enough that a test is an entry of its own ("executable.Suite.Test"): they run side by side,
# and the suite stays far from the time-out as it grows.
function(ravelmoor_register_tests name)
  cmake_parse_arguments(R "" "" "LONG_SUITES;SPLIT_SUITES" ${ARGN})
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/tests/tmp)
  set(emulator /usr/bin/env RAVELMOOR_MODE=headless TZ=UTC TMPDIR=${PROJECT_BINARY_DIR}/tests/tmp LP_NUM_THREADS=0
      MESA_SHADER_CACHE_DISABLE=true
      LSAN_OPTIONS=use_tls=1:intercept_tls_get_addr=0:print_suppressions=0:suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp)
  # Tests that a folder adds by hand with add_test run the same way.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
  # The listing is written again when the way tests are started changes.
  string(MD5 emulator_key "${emulator};${ARGN}")
  string(SUBSTRING ${emulator_key} 0 8 emulator_key)
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_${emulator_key}.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"if(EXISTS [==[$<TARGET_FILE:${name}>]==])
  if(NOT EXISTS [==[${suites_file}]==] OR
     NOT [==[${suites_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${name}>]==] OR
     NOT [==[${suites_file}]==] IS_NEWER_THAN [==[${PROJECT_SOURCE_DIR}/cmake/TestSuites.cmake]==])
    include([==[${PROJECT_SOURCE_DIR}/cmake/TestSuites.cmake]==])
    ravelmoor_write_test_suites(EXECUTABLE [==[$<TARGET_FILE:${name}>]==] EMULATOR [==[${emulator}]==]
      NAME ${name} TIMEOUT 60 OUTPUT [==[${suites_file}]==] LONG_SUITES ${R_LONG_SUITES} SPLIT_SUITES ${R_SPLIT_SUITES})
  endif()
  include([==[${suites_file}]==])
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# A program the build runs (a generator), compiled plain in the sanitizer and race-check builds
# like the libraries only it and the tests link (RAVELMOOR_BUILD_TOOL, see the sanitizer flags).
# With RAVELMOOR_BUILD_TOOLS_FROM set to another build folder of this tree, that build's copy is
# run instead, so CI's second and third builds make none of their own; that folder must be built
# first.
set(RAVELMOOR_BUILD_TOOLS_FROM "" CACHE PATH "Build folder whose build-time tools this build runs (empty: its own)")
function(ravelmoor_build_tool name)
  cmake_parse_arguments(T "" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT T_OUTPUT_NAME)
    set(T_OUTPUT_NAME ${name})
  endif()
  if(RAVELMOOR_BUILD_TOOLS_FROM)
    cmake_path(RELATIVE_PATH CMAKE_CURRENT_BINARY_DIR BASE_DIRECTORY ${PROJECT_BINARY_DIR} OUTPUT_VARIABLE folder)
    add_executable(${name} IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${RAVELMOOR_BUILD_TOOLS_FROM}/${folder}/${T_OUTPUT_NAME})
  else()
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${T_OUTPUT_NAME} RAVELMOOR_BUILD_TOOL ON)
    target_link_libraries(${name} PRIVATE ${T_LIBS})
  endif()
endfunction()

function(ravelmoor_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} ravelmoor_options benchmark::benchmark)
  # Each benchmark file keeps its fixtures in its own anonymous namespace under common names.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
endfunction()
