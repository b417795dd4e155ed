# Run by CTest before the tests (from the include file that
# brannoc_register_tests writes): lists the tests of one GoogleTest executable
# and writes a CTest file that registers them, one CTest test per test suite
# (SUITES) or per test (CASES).
#
# A suite runs as one process whose filter names each of its tests, so it
# runs exactly the tests the listing found. Its timeout is the per-test
# timeout times its number of tests. It counts as skipped only when every
# test in it skipped: GoogleTest then ends its output with "0 tests" passed
# and the list of skipped tests, and with no failed ones.
#
# Variables: EXECUTABLE, FILTER, MODE (SUITES|CASES), TIMEOUT, LABELS,
# ENVIRONMENT, WORKING_DIR, DISCOVERY_TIMEOUT, OUTPUT.

function(_brannoc_quote out value)
  set(guard "=")
  while(value MATCHES "]${guard}]")
    string(APPEND guard "=")
  endwhile()
  set(${out} "[${guard}[${value}]${guard}]" PARENT_SCOPE)
endfunction()

function(brannoc_list_tests)
  if(NOT EXISTS "${EXECUTABLE}")
    message(FATAL_ERROR "No test executable at ${EXECUTABLE}")
  endif()
  set(filter_arg "")
  if(FILTER)
    set(filter_arg "--gtest_filter=${FILTER}")
  endif()
  execute_process(
    COMMAND "${EXECUTABLE}" --gtest_list_tests ${filter_arg}
    WORKING_DIRECTORY "${WORKING_DIR}"
    TIMEOUT ${DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
  endif()

  # Suites in the order listed, each with its tests (Suite.Name).
  set(suites "")
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^  ")
      # "Suite." or "Prefix/Suite/0.  # TypeParam = ..."
      string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
      string(MAKE_C_IDENTIFIER "${suite}" key)
      list(FIND suites "${key}" known)
      if(known EQUAL -1)
        list(APPEND suites ${key})
        set(name_${key} "${suite}")
        set(tests_${key} "")
      endif()
    elseif(suite)
      string(STRIP "${line}" test)
      string(REGEX REPLACE " +#.*$" "" test "${test}")
      list(APPEND tests_${key} "${suite}.${test}")
    endif()
  endforeach()

  set(properties_common "")
  if(LABELS)
    _brannoc_quote(q "${LABELS}")
    string(APPEND properties_common " LABELS ${q}")
  endif()
  if(ENVIRONMENT)
    _brannoc_quote(q "${ENVIRONMENT}")
    string(APPEND properties_common " ENVIRONMENT ${q}")
  endif()
  _brannoc_quote(q "${WORKING_DIR}")
  string(APPEND properties_common " WORKING_DIRECTORY ${q}")

  _brannoc_quote(exe "${EXECUTABLE}")
  set(script "")
  foreach(key IN LISTS suites)
    set(runnable "")
    foreach(test IN LISTS tests_${key})
      if(test MATCHES "(^|\\.|/)DISABLED_")
        # Shown as disabled, as CTest does for a disabled GoogleTest test.
        _brannoc_quote(q "${test}")
        string(APPEND script "add_test(${q} ${exe} --gtest_filter=${test})\n"
                             "set_tests_properties(${q} PROPERTIES DISABLED TRUE${properties_common})\n")
      else()
        list(APPEND runnable "${test}")
      endif()
    endforeach()
    if(NOT runnable)
      continue()
    endif()
    if(MODE STREQUAL "CASES")
      foreach(test IN LISTS runnable)
        _brannoc_quote(q "${test}")
        string(APPEND script
          "add_test(${q} ${exe} --gtest_filter=${test})\n"
          "set_tests_properties(${q} PROPERTIES TIMEOUT ${TIMEOUT}"
          " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]${properties_common})\n")
      endforeach()
    else()
      list(LENGTH runnable count)
      math(EXPR timeout "${TIMEOUT} * ${count}")
      list(JOIN runnable ":" filter)
      _brannoc_quote(q "${name_${key}}")
      string(APPEND script
        "add_test(${q} ${exe} --gtest_filter=${filter})\n"
        "set_tests_properties(${q} PROPERTIES TIMEOUT ${timeout}"
        " SKIP_REGULAR_EXPRESSION [==[\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)+$]==]"
        "${properties_common})\n")
    endif()
  endforeach()
  file(WRITE "${OUTPUT}" "${script}")
endfunction()

brannoc_list_tests()
