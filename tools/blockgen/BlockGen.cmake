# ravelmoor_block(NAME name DECLS file... OUT_DIR dir NAMESPACE cxxns [MAIN file] [REFS file...]
#                 [NATIVE_TABLES] [NATIVE_TYPES header] [RECORDS_HEADER path] [ABC_VERSION 46.16|47.12]
#                 [MECHANICAL_BODIES] [SCRIPT_INITS] [CLASS_IDS table])
#
# Runs blockgen at build time; a changed declaration file (or a changed generator) regenerates the
# block. Relative DECLS, MAIN and REFS are taken from the calling folder, a relative OUT_DIR from
# its build folder. Sets in the caller:
#   <name>_BLOCK_SOURCES      the generated C++ sources, to add to the library that owns the block
#   <name>_BLOCK_INCLUDE_DIR  OUT_DIR, where <Name>Block.h and the <Name><Stem>Bodies.h are
#   <name>_BLOCK_FILE         the block bytes (<name>.abc); <name>_BLOCK_STUB its 24-byte stub
function(ravelmoor_block)
  cmake_parse_arguments(B "NATIVE_TABLES;MECHANICAL_BODIES;SCRIPT_INITS" "NAME;OUT_DIR;NAMESPACE;MAIN;RECORDS_HEADER;ABC_VERSION;NATIVE_TYPES;CLASS_IDS" "DECLS;REFS"
                        ${ARGN})
  if(NOT B_NAME OR NOT B_DECLS OR NOT B_OUT_DIR OR NOT B_NAMESPACE)
    message(FATAL_ERROR "ravelmoor_block needs NAME, DECLS, OUT_DIR and NAMESPACE")
  endif()
  cmake_path(ABSOLUTE_PATH B_OUT_DIR BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)

  string(SUBSTRING ${B_NAME} 0 1 first)
  string(SUBSTRING ${B_NAME} 1 -1 rest)
  string(TOUPPER ${first} first)
  set(prefix ${first}${rest})

  # Each declaration file is one script with its own bodies header, named after the file's stem.
  set(decls)
  set(bodies_headers)
  foreach(decl IN LISTS B_DECLS)
    cmake_path(ABSOLUTE_PATH decl BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND decls ${decl})
    cmake_path(GET decl STEM stem)
    string(SUBSTRING ${stem} 0 1 first)
    string(SUBSTRING ${stem} 1 -1 rest)
    string(TOUPPER ${first} first)
    list(APPEND bodies_headers ${B_OUT_DIR}/${prefix}${first}${rest}Bodies.h)
  endforeach()
  set(args --name ${B_NAME} --out-dir ${B_OUT_DIR} --namespace ${B_NAMESPACE})
  if(B_RECORDS_HEADER)
    list(APPEND args --records-header ${B_RECORDS_HEADER})
  endif()
  if(B_NATIVE_TABLES)
    list(APPEND args --native-tables)
  endif()
  if(B_NATIVE_TYPES)
    list(APPEND args --native-types ${B_NATIVE_TYPES})
  endif()
  if(B_ABC_VERSION)
    list(APPEND args --abc-version ${B_ABC_VERSION})
  endif()
  if(B_MECHANICAL_BODIES)
    list(APPEND args --mechanical-bodies)
  endif()
  if(B_SCRIPT_INITS)
    list(APPEND args --script-inits)
  endif()
  if(B_MAIN)
    cmake_path(ABSOLUTE_PATH B_MAIN BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND args --main ${B_MAIN})
  endif()
  set(refs)
  if(B_CLASS_IDS)
    cmake_path(ABSOLUTE_PATH B_CLASS_IDS BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND args --class-ids ${B_CLASS_IDS})
    list(APPEND refs ${B_CLASS_IDS})
  endif()
  foreach(ref IN LISTS B_REFS)
    cmake_path(ABSOLUTE_PATH ref BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND refs ${ref})
    list(APPEND args --ref ${ref})
  endforeach()

  set(sources ${B_OUT_DIR}/${prefix}Block.cpp)
  if(B_NATIVE_TABLES)
    list(APPEND sources ${B_OUT_DIR}/${prefix}Natives.cpp)
  endif()
  set(outputs ${sources} ${B_OUT_DIR}/${prefix}Block.h ${bodies_headers}
      ${B_OUT_DIR}/${B_NAME}.abc ${B_OUT_DIR}/${B_NAME}.stub)

  add_custom_command(
    OUTPUT ${outputs}
    COMMAND blockgen ${args} ${decls}
    DEPENDS blockgen ${decls} ${refs}
    COMMENT "Generating script block ${B_NAME}"
    VERBATIM)
  add_custom_target(${B_NAME}_block_files DEPENDS ${outputs})

  # Generated tables of different blocks share names private to their files; each compiles alone.
  set_source_files_properties(${sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  set(${B_NAME}_BLOCK_SOURCES ${sources} PARENT_SCOPE)
  set(${B_NAME}_BLOCK_INCLUDE_DIR ${B_OUT_DIR} PARENT_SCOPE)
  set(${B_NAME}_BLOCK_FILE ${B_OUT_DIR}/${B_NAME}.abc PARENT_SCOPE)
  set(${B_NAME}_BLOCK_STUB ${B_OUT_DIR}/${B_NAME}.stub PARENT_SCOPE)
endfunction()
