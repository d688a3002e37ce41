# Tests of the JPEG XR header printer against files of the reference encoder.
list(APPEND TOOLS_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/JxrToolTest.cpp)
list(APPEND TOOLS_TEST_DEFINITIONS JXRTOOL_EXECUTABLE="$<TARGET_FILE:jxrtool>")
