# Run by CTest before the tests (cmake/Ravelmoor.cmake's ravelmoor_register_tests): lists a
# GoogleTest executable's tests and writes one CTest entry per test suite, which runs that suite's
# tests in one process. A process per test spent about a third of the test run's processor time in
# start-up, the sanitizers' set-up and the exit-time leak check.

function(ravelmoor_write_test_suites)
  cmake_parse_arguments(S "" "EXECUTABLE;NAME;OUTPUT;TIMEOUT" "EMULATOR" ${ARGN})
  execute_process(COMMAND ${S_EMULATOR} ${S_EXECUTABLE} --gtest_list_tests
                  TIMEOUT ${S_TIMEOUT} OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${S_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
  endif()
  # Suites are the unindented lines ("Suite.", "Prefix/Suite." or "Suite/0.  # TypeParam = ..."),
  # their tests the indented lines below them.
  # Parameter values after "#" may hold anything, list separators among them.
  string(REGEX REPLACE " +#[^\n]*" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(suite)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite ${CMAKE_MATCH_1})
      set(count_${suite} 0)
    elseif(suite AND line MATCHES "^  ([^ ]+)")
      # A disabled suite or test stays out, as GoogleTest leaves it out of a run.
      if(NOT suite MATCHES "^DISABLED_|/DISABLED_" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        if(count_${suite} EQUAL 0)
          list(APPEND suites ${suite})
        endif()
        math(EXPR count_${suite} "${count_${suite}} + 1")
      endif()
    endif()
  endforeach()

  set(emulator)
  foreach(word IN LISTS S_EMULATOR)
    string(APPEND emulator " [==[${word}]==]")
  endforeach()
  set(content "# Written from the test listing of ${S_EXECUTABLE}\n")
  foreach(suite IN LISTS suites)
    # Named after the executable too: suites of different executables may share a name.
    set(name "${S_NAME}.${suite}")
    # The larger suites start first, so that a long one does not run alone at the end.
    string(APPEND content
      "add_test([==[${name}]==]${emulator} [==[${S_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${S_NAME}]==] COST ${count_${suite}})\n")
  endforeach()
  file(WRITE ${S_OUTPUT} "${content}")
endfunction()
