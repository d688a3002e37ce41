# The declaration files of the builtin block, one per script in block order, the main script last.
# Blocks generated against the builtin block name them as references.
set(BUILTIN_DECL_NAMES
  ClassAliases Empty Math Errors Date RegExp Json Xml IDataInput IDataOutput Proxy Dictionary
  IDynamicPropertyOutput IDynamicPropertyWriter IExternalizable ObjectEncoding Concurrent ObjectInput
  ByteArray ObjectOutput DynamicPropertyOutput Main)
set(BUILTIN_DECLS)
# Bodies of some classes of the main script live in files of their own.
set(BUILTIN_BODIES ${CMAKE_CURRENT_LIST_DIR}/StringBodies.cpp ${CMAKE_CURRENT_LIST_DIR}/NumberBodies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ArrayBodies.cpp ${CMAKE_CURRENT_LIST_DIR}/VectorBodies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DescribeTypeBodies.cpp)
foreach(name IN LISTS BUILTIN_DECL_NAMES)
  list(APPEND BUILTIN_DECLS ${CMAKE_CURRENT_LIST_DIR}/${name}.decl)
  list(APPEND BUILTIN_BODIES ${CMAKE_CURRENT_LIST_DIR}/${name}Bodies.cpp)
endforeach()
