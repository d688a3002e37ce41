# The static table of extension initializers and finalizers for one program. Each EXTENSIONS item
# is "id|initializer|finalizer" (finalizer may be empty), naming C functions the program links.
# With HIDE_SYMBOLS the table names are "id_initializer" and "id_finalizer", as the application's
# CTHideTneSymbols asks.
function(ravelmoor_extension_table target)
  cmake_parse_arguments(X "HIDE_SYMBOLS" "" "EXTENSIONS" ${ARGN})
  set(declarations "")
  set(entries "")
  foreach(item IN LISTS X_EXTENSIONS)
    string(REPLACE "|" ";" parts "${item}")
    list(LENGTH parts count)
    list(GET parts 0 id)
    list(GET parts 1 initializer)
    set(finalizer "")
    if(count GREATER 2)
      list(GET parts 2 finalizer)
    endif()
    string(APPEND declarations
           "extern \"C\" void ${initializer}(void**, ext_context_initializer*, ext_context_finalizer*);\n")
    if(finalizer)
      string(APPEND declarations "extern \"C\" void ${finalizer}(void*);\n")
    endif()
    foreach(symbol IN ITEMS ${initializer} ${finalizer})
      set(name ${symbol})
      if(X_HIDE_SYMBOLS)
        set(name "${id}_${symbol}")
      endif()
      string(APPEND entries "    {\"${name}\", reinterpret_cast<void*>(&${symbol})},\n")
    endforeach()
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_ExtensionTable.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT "// Made by the build: the extensions this program links.
#include \"extensions/ExtensionApi.h\"
#include \"extensions/StaticExtensionTable.h\"

@declarations@
namespace extensions {

const StaticExtensionSymbol kStaticExtensionTable[] = {
@entries@    {nullptr, nullptr},
};

} // namespace extensions
" @ONLY)
  target_sources(${target} PRIVATE ${file})
  # It declares the extensions' entry points, which their own files define.
  set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
