# Tests of the block generator, including a block generated at build time by ravelmoor_block.
ravelmoor_block(NAME fixture NATIVE_TABLES NAMESPACE vm
  DECLS blockgen/fixtures/utils.decl blockgen/fixtures/core.decl
  MAIN blockgen/fixtures/core.decl
  OUT_DIR blockgen/generated)

list(APPEND TOOLS_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AbcTestReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockBuilderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EncodingTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FixtureBodies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeneratedBlockTest.cpp
  ${fixture_BLOCK_SOURCES})
list(APPEND TOOLS_TEST_LIBS blockgen_lib)
list(APPEND TOOLS_TEST_INCLUDE_DIRS ${fixture_BLOCK_INCLUDE_DIR})
list(APPEND TOOLS_TEST_DEFINITIONS
  BLOCKGEN_FIXTURE_DIR="${fixture_BLOCK_INCLUDE_DIR}"
  BLOCKGEN_EXECUTABLE="$<TARGET_FILE:blockgen>")
