# Run by CTest before the tests (cmake/Ravelmoor.cmake's ravelmoor_register_tests): lists a
# GoogleTest executable's tests and writes CTest entries that each run one test suite, or a few
# small neighbouring ones, in one process. A process per test spent about a third of the test run's
# processor time in start-up, the sanitizers' set-up and the exit-time leak check; a process per
# suite still spent a quarter of the small suites' time there.

# One CTest entry for the suites given, named after the executable and its suites (suites of
# different executables may share a name); the larger entries start first, so that a long one does
# not run alone at the end.
macro(_ravelmoor_add_suites suites cost)
  string(REPLACE ";" "+" name "${S_NAME}.${suites}")
  string(REPLACE ";" ".*:" filter "${suites}.*")
  _ravelmoor_add_entry()
endmacro()

# One CTest entry for one test of a split suite, "executable.Suite.Test".
macro(_ravelmoor_add_test suite test cost)
  set(name "${S_NAME}.${suite}.${test}")
  set(filter "${suite}.${test}")
  _ravelmoor_add_entry()
endmacro()

macro(_ravelmoor_add_entry)
  string(APPEND content
    "add_test([==[${name}]==]${emulator} [==[${S_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${S_NAME}]==] COST ${cost})\n")
endmacro()

function(ravelmoor_write_test_suites)
  cmake_parse_arguments(S "" "EXECUTABLE;NAME;OUTPUT;TIMEOUT" "EMULATOR;LONG_SUITES;SPLIT_SUITES" ${ARGN})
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
      set(tests_${suite})
    elseif(suite AND line MATCHES "^  ([^ ]+)")
      set(test ${CMAKE_MATCH_1})
      # A disabled suite or test stays out, as GoogleTest leaves it out of a run.
      if(NOT suite MATCHES "^DISABLED_|/DISABLED_" AND NOT test MATCHES "^DISABLED_")
        if(count_${suite} EQUAL 0)
          list(APPEND suites ${suite})
        endif()
        math(EXPR count_${suite} "${count_${suite}} + 1")
        list(APPEND tests_${suite} ${test})
      endif()
    endif()
  endforeach()

  set(emulator)
  foreach(word IN LISTS S_EMULATOR)
    string(APPEND emulator " [==[${word}]==]")
  endforeach()
  set(content "# Written from the test listing of ${S_EXECUTABLE}\n")
  # Small suites share a process with their neighbours in the listing, up to 24 tests or 8 suites.
  # Large suites and the long ones run alone.
  set(group)
  set(group_count 0)
  foreach(suite IN LISTS suites)
    list(FIND S_LONG_SUITES "${suite}" long)
    list(FIND S_SPLIT_SUITES "${suite}" split)
    if(split GREATER -1)
      set(long ${split})
    endif()
    if(long GREATER -1 OR count_${suite} GREATER_EQUAL 24)
      set(alone ON)
    else()
      set(alone OFF)
    endif()
    list(LENGTH group group_size)
    if(group_size GREATER 0 AND (alone OR group_size EQUAL 8 OR group_count GREATER_EQUAL 24))
      _ravelmoor_add_suites("${group}" ${group_count})
      set(group)
      set(group_count 0)
    endif()
    if(alone)
      set(cost ${count_${suite}})
      if(long GREATER -1)
        # Started before all others: they wait on programs, servers or real time.
        math(EXPR cost "${cost} + 1000")
      endif()
      if(split GREATER -1)
        foreach(test IN LISTS tests_${suite})
          _ravelmoor_add_test("${suite}" "${test}" ${cost})
        endforeach()
      else()
        _ravelmoor_add_suites("${suite}" ${cost})
      endif()
    else()
      list(APPEND group ${suite})
      math(EXPR group_count "${group_count} + ${count_${suite}}")
    endif()
  endforeach()
  if(group)
    _ravelmoor_add_suites("${group}" ${group_count})
  endif()
  file(WRITE ${S_OUTPUT} "${content}")
endfunction()
