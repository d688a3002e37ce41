# Tests of the legacy object model dump.
list(APPEND TOOLS_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/LegacyModelDumpTest.cpp)
list(APPEND TOOLS_TEST_LIBS legacydump)
