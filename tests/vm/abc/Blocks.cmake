# The script blocks the VM tests parse, generated at build time from tests/vm/fixtures-abc/.
# Included after vm_tests is defined.
set(ABC_FIXTURES ${CMAKE_CURRENT_LIST_DIR}/../fixtures-abc)
set(ABC_GENERATED ${CMAKE_BINARY_DIR}/tests/vm/abc/generated)
ravelmoor_block(NAME testbuiltin NAMESPACE vm NATIVE_TABLES
  DECLS ${ABC_FIXTURES}/Shapes.decl ${ABC_FIXTURES}/Types.decl ${ABC_FIXTURES}/Core.decl
  MAIN ${ABC_FIXTURES}/Core.decl
  OUT_DIR ${ABC_GENERATED})
ravelmoor_block(NAME testgame NAMESPACE vm
  DECLS ${ABC_FIXTURES}/Room.decl
  REFS ${ABC_FIXTURES}/Core.decl ${ABC_FIXTURES}/Shapes.decl
  OUT_DIR ${ABC_GENERATED})
target_sources(vm_tests PRIVATE ${testbuiltin_BLOCK_SOURCES} ${testgame_BLOCK_SOURCES}
  ${CMAKE_CURRENT_LIST_DIR}/FixtureBodies.cc ${CMAKE_CURRENT_LIST_DIR}/GeneratedBlockParseTest.cc
  ${CMAKE_CURRENT_LIST_DIR}/../types/TraitsTest.cc)
target_include_directories(vm_tests PRIVATE ${ABC_GENERATED})
