# The interpreter tests run byte code in a toplevel booted from the builtin block, so they link it;
# their assembled block is generated from Asm.decl. Included after vm_tests is defined.
set(EXEC_GENERATED ${CMAKE_BINARY_DIR}/tests/vm/exec/generated)
ravelmoor_block(NAME testasm NAMESPACE vm
  DECLS ${CMAKE_CURRENT_LIST_DIR}/Asm.decl
  REFS ${BUILTIN_DECLS}
  OUT_DIR ${EXEC_GENERATED})
target_sources(vm_tests PRIVATE ${testasm_BLOCK_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/AsmBodies.cc
  ${CMAKE_CURRENT_LIST_DIR}/InterpreterFixture.cc ${CMAKE_CURRENT_LIST_DIR}/InterpreterTest.cc
  ${CMAKE_CURRENT_LIST_DIR}/CompiledBlockTest.cc
  ${CMAKE_CURRENT_LIST_DIR}/CompiledEntriesTest.cc
  ${CMAKE_CURRENT_LIST_DIR}/HandlerSearchTest.cc
  ${CMAKE_CURRENT_LIST_DIR}/VerifyAllTest.cc)
target_include_directories(vm_tests PRIVATE ${EXEC_GENERATED})
target_link_libraries(vm_tests PRIVATE vm_builtin)
