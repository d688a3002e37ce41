# Tests of the scene rasterizing tool.
list(APPEND TOOLS_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/RasterSceneTest.cpp)
list(APPEND TOOLS_TEST_LIBS rasterscene)
