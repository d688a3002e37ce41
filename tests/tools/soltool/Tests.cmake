# Tests of the shared-object file dumper and writer.
list(APPEND TOOLS_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SolFileTextTest.cpp)
list(APPEND TOOLS_TEST_LIBS soltool)
