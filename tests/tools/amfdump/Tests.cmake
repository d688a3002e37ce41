# Tests of the AMF0 tree printer.
list(APPEND TOOLS_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/AmfTreePrinterTest.cpp)
list(APPEND TOOLS_TEST_LIBS amfdump)
