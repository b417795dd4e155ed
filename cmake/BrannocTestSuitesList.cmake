# Run by CTest before the tests (from the include file that
# brannoc_register_tests writes): lists the tests of one GoogleTest executable
# and writes a CTest file that registers them: one CTest test per batch of
# consecutive test suites (BATCHES), per test suite (SUITES) or per test
# (CASES).
#
# A batch or suite runs as one process whose filter names each of its tests,
# so it runs exactly the tests the listing found. Its timeout is the per-test
# timeout times its number of tests. It counts as skipped only when every
# test in it skipped: GoogleTest then ends its output with "0 tests" passed
# and the list of skipped tests, and with no failed ones. A batch is named
# after the executable, its number when there are several, and its first and
# last suite ("app_ui_tests 3/4 (DraggableSheetTest..ControllerTest)").
#
# Variables: EXECUTABLE, FILTER, MODE (BATCHES|SUITES|CASES), BATCH_SUITES,
# TIMEOUT, LABELS, ENVIRONMENT, WORKING_DIR, DISCOVERY_TIMEOUT, OUTPUT.

function(_brannoc_quote out value)
  set(guard "=")
  while(value MATCHES "]${guard}]")
    string(APPEND guard "=")
  endwhile()
  set(${out} "[${guard}[${value}]${guard}]" PARENT_SCOPE)
endfunction()

# Ends the group being collected (group_suites, group_tests) as the next of
# groups, keeping its filter, first and last suite and number of tests.
macro(_brannoc_close_group)
  list(LENGTH groups number)
  list(JOIN group_tests ":" filter_${number})
  list(GET group_suites 0 first_${number})
  list(GET group_suites -1 last_${number})
  list(LENGTH group_tests count_${number})
  list(APPEND groups ${number})
  set(group_tests "")
  set(group_suites "")
endmacro()

# A GoogleTest filter ("Pos:Pos-Neg:Neg", with * and ?) as regular
# expressions over "Suite.Name": <out>_positive and <out>_negative, each a
# list of expressions for up to 64 patterns (CMake limits the size of one
# expression; a filter that excludes every suite claimed elsewhere is long).
function(_brannoc_filter_regexes out filter)
  string(FIND "${filter}" "-" dash)
  if(dash EQUAL -1)
    set(positive "${filter}")
    set(negative "")
  else()
    string(SUBSTRING "${filter}" 0 ${dash} positive)
    math(EXPR after "${dash} + 1")
    string(SUBSTRING "${filter}" ${after} -1 negative)
  endif()
  if(positive STREQUAL "")
    set(positive "*")
  endif()
  foreach(part positive negative)
    set(expressions "")
    set(chunk "")
    set(in_chunk 0)
    string(REPLACE ":" ";" patterns "${${part}}")
    foreach(pattern IN LISTS patterns)
      if(pattern STREQUAL "")
        continue()
      endif()
      # Test names hold letters, digits, _ and /; the filters also . and the
      # wildcards.
      foreach(special . + ^ $ "(" ")" |)
        string(REPLACE "${special}" "\\${special}" pattern "${pattern}")
      endforeach()
      string(REPLACE "*" ".*" pattern "${pattern}")
      string(REPLACE "?" "." pattern "${pattern}")
      list(APPEND chunk "${pattern}")
      math(EXPR in_chunk "${in_chunk} + 1")
      if(in_chunk EQUAL 64)
        list(JOIN chunk "|" joined)
        list(APPEND expressions "^(${joined})$")
        set(chunk "")
        set(in_chunk 0)
      endif()
    endforeach()
    if(chunk)
      list(JOIN chunk "|" joined)
      list(APPEND expressions "^(${joined})$")
    endif()
    set(${out}_${part} "${expressions}" PARENT_SCOPE)
  endforeach()
endfunction()

# Whether <name> matches one of the expressions.
function(_brannoc_matches_any out name)
  foreach(expression IN LISTS ARGN)
    if("${name}" MATCHES "${expression}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(brannoc_list_tests)
  if(NOT EXISTS "${EXECUTABLE}")
    message(FATAL_ERROR "No test executable at ${EXECUTABLE}")
  endif()
  # One listing of all its tests per executable, shared by its registrations
  # (each picks its tests with its filter) and made again when the
  # executable is newer. Listing needs no leak check at exit.
  get_filename_component(exe_name "${EXECUTABLE}" NAME)
  set(listing_file "${WORKING_DIR}/${exe_name}_tests.list")
  if(EXISTS "${listing_file}" AND "${listing_file}" IS_NEWER_THAN "${EXECUTABLE}")
    file(READ "${listing_file}" listing)
  else()
    # CTest's own environment, which the tests inherit, is put back after.
    set(had_asan_options FALSE)
    if(DEFINED ENV{ASAN_OPTIONS})
      set(had_asan_options TRUE)
      set(asan_options "$ENV{ASAN_OPTIONS}")
      set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
    else()
      set(ENV{ASAN_OPTIONS} "detect_leaks=0")
    endif()
    execute_process(
      COMMAND "${EXECUTABLE}" --gtest_list_tests
      WORKING_DIRECTORY "${WORKING_DIR}"
      TIMEOUT ${DISCOVERY_TIMEOUT}
      OUTPUT_VARIABLE listing
      ERROR_VARIABLE errors
      RESULT_VARIABLE result)
    if(had_asan_options)
      set(ENV{ASAN_OPTIONS} "${asan_options}")
    else()
      unset(ENV{ASAN_OPTIONS})
    endif()
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "Listing the tests of ${EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
    endif()
    file(WRITE "${listing_file}" "${listing}")
  endif()
  _brannoc_filter_regexes(wanted "${FILTER}")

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
      _brannoc_matches_any(included "${suite}.${test}" ${wanted_positive})
      if(included AND wanted_negative)
        _brannoc_matches_any(excluded "${suite}.${test}" ${wanted_negative})
        if(excluded)
          set(included FALSE)
        endif()
      endif()
      if(included)
        list(APPEND tests_${key} "${suite}.${test}")
      endif()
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
  # Each group is one process: a suite, or a batch of suites.
  set(groups "")
  set(group_tests "")
  set(group_suites "")
  set(batch_suites 1)
  if(MODE STREQUAL "BATCHES" AND BATCH_SUITES GREATER 1)
    set(batch_suites ${BATCH_SUITES})
  endif()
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
      continue()
    endif()
    list(APPEND group_suites "${name_${key}}")
    list(APPEND group_tests ${runnable})
    list(LENGTH group_suites in_group)
    if(in_group EQUAL batch_suites)
      _brannoc_close_group()
    endif()
  endforeach()
  if(group_suites)
    _brannoc_close_group()
  endif()

  list(LENGTH groups group_count)
  get_filename_component(exe_name "${EXECUTABLE}" NAME)
  foreach(number IN LISTS groups)
    if(batch_suites EQUAL 1)
      set(name "${first_${number}}")
    else()
      set(name "${exe_name}")
      if(group_count GREATER 1)
        math(EXPR shown "${number} + 1")
        string(APPEND name " ${shown}/${group_count}")
      endif()
      if(first_${number} STREQUAL last_${number})
        string(APPEND name " (${first_${number}})")
      else()
        string(APPEND name " (${first_${number}}..${last_${number}})")
      endif()
    endif()
    math(EXPR timeout "${TIMEOUT} * ${count_${number}}")
    _brannoc_quote(q "${name}")
    string(APPEND script
      "add_test(${q} ${exe} --gtest_filter=${filter_${number}})\n"
      "set_tests_properties(${q} PROPERTIES TIMEOUT ${timeout}"
      " SKIP_REGULAR_EXPRESSION [==[\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)+$]==]"
      "${properties_common})\n")
  endforeach()
  file(WRITE "${OUTPUT}" "${script}")
endfunction()

brannoc_list_tests()
