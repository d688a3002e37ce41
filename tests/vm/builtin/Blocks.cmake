# Tests of the builtin block as the VM boots from it; they read the generated class and script ids.
target_sources(vm_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/BuiltinFixture.cc ${CMAKE_CURRENT_LIST_DIR}/BuiltinFrameTest.cc
  ${CMAKE_CURRENT_LIST_DIR}/BuiltinObjectTest.cc ${CMAKE_CURRENT_LIST_DIR}/DomainLookupTest.cc)
target_include_directories(vm_tests PRIVATE ${CMAKE_BINARY_DIR}/vm/builtin/generated)
target_link_libraries(vm_tests PRIVATE vm_builtin)
