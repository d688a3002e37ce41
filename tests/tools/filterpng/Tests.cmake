# Tests of the filter-list PNG tool.
list(APPEND TOOLS_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/FilterPngTest.cpp)
list(APPEND TOOLS_TEST_LIBS filterpng)
