# Tests of the movie writer and the inspector, including the command-line tools' exit codes.
list(APPEND TOOLS_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ShapeRecordTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BitmapTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FontTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamSoundTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NamedRecordsTest.cpp)
list(APPEND TOOLS_TEST_LIBS moviewriter movieinspect)
list(APPEND TOOLS_TEST_DEFINITIONS
  MOVIEWRITER_EXECUTABLE="$<TARGET_FILE:moviewriter_tool>"
  MOVIEINSPECT_EXECUTABLE="$<TARGET_FILE:movieinspect_tool>"
  MOVIEWRITER_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}"
  MOVIEWRITER_PYTHON="${MOVIEWRITER_PYTHON}")
