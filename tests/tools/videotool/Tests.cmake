# videotool's decode of FLV files and of movies' video streams.
list(APPEND TOOLS_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/VideoToolTest.cpp)
list(APPEND TOOLS_TEST_DEFINITIONS VIDEOTOOL_EXECUTABLE="$<TARGET_FILE:videotool>")
# Its VP6 case writes its streams with the media tests' writer.
list(APPEND TOOLS_TEST_LIBS vp6_stream_writer)
