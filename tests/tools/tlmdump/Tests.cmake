# Tests of the telemetry stream dump.
list(APPEND TOOLS_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/TelemetryDumpTest.cpp)
list(APPEND TOOLS_TEST_LIBS tlmdump telemetry)
# The records derive from runtime classes, which carry no type information.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/TelemetryDumpTest.cpp PROPERTIES COMPILE_OPTIONS -fno-rtti
                            SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
