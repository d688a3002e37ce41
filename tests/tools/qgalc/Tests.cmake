# Tests of the shader program checker; programs come from the 3-D tests' small assembler.
list(APPEND TOOLS_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/QgalCommandTest.cpp
     ${PROJECT_SOURCE_DIR}/tests/stage3d/shader/QgalAssembler.cpp)
list(APPEND TOOLS_TEST_LIBS qgalc_command stage3d_shader)
