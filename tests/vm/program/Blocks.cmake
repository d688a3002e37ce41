# The test program block, generated from Program.decl against the builtin block's declarations,
# with its compiled bodies in a library of its own; the tests that run it are added to vm_tests.
set(PROGRAM_GENERATED ${CMAKE_BINARY_DIR}/tests/vm/program/generated)
ravelmoor_block(NAME testprogram NAMESPACE vm MECHANICAL_BODIES
  DECLS ${CMAKE_CURRENT_LIST_DIR}/Program.decl
  REFS ${BUILTIN_DECLS}
  OUT_DIR ${PROGRAM_GENERATED})
ravelmoor_library(vm_testprogram ${testprogram_BLOCK_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/ProgramBodies.cc)
target_include_directories(vm_testprogram PUBLIC ${PROGRAM_GENERATED} ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vm_testprogram PUBLIC vm_builtin)
target_sources(vm_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProgramTest.cc ${CMAKE_CURRENT_LIST_DIR}/ProgramFixture.cc
  ${CMAKE_CURRENT_LIST_DIR}/PropertyCacheTest.cc)
target_link_libraries(vm_tests PRIVATE vm_testprogram)

# The native test block: its tables are bound to the Counter natives (handlers, thunks, creators, sizes).
ravelmoor_block(NAME testnatives NAMESPACE vmtest NATIVE_TABLES MECHANICAL_BODIES NATIVE_TYPES CounterNatives.h
  DECLS ${CMAKE_CURRENT_LIST_DIR}/Counters.decl
  REFS ${BUILTIN_DECLS}
  OUT_DIR ${CMAKE_BINARY_DIR}/tests/vm/program/natives-generated)
ravelmoor_library(vm_testnatives ${testnatives_BLOCK_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/CounterNatives.cc)
target_include_directories(vm_testnatives PUBLIC ${testnatives_BLOCK_INCLUDE_DIR} ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vm_testnatives PUBLIC vm_builtin)
target_sources(vm_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/NativeCallTest.cc)
target_link_libraries(vm_tests PRIVATE vm_testnatives)
