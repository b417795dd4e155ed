# Registers the tests of a GoogleTest executable with CTest.
#
# The tests are listed when CTest starts (the executable exists only after
# the build) and listed again whenever the executable is newer than the list.
#
# Consecutive test suites run as one process, up to BRANNOC_TEST_BATCH_SUITES
# of them (BRANNOC_TEST_GROUPING=BATCHES, the default): a sanitized test
# executable takes about a second of processor time just to start, map its
# debug information, set up its Qt application and check for leaks at exit,
# which one process per suite paid some 350 times, more than the tests
# themselves took. Batches still give CTest enough processes to spread over
# the cores. A failing test still names itself in the output
# ("[  FAILED  ] Suite.Name"), and `--gtest_filter=Suite.Name` on the
# executable runs it alone. BRANNOC_TEST_GROUPING=SUITES registers one process
# per test suite (named after the suite), CASES one per test (Suite.Name), for
# `ctest -R` on a single suite or test.
set(BRANNOC_TEST_GROUPING BATCHES CACHE STRING "CTest runs a GoogleTest executable per batch of suites (BATCHES), per suite (SUITES) or per test (CASES)")
set_property(CACHE BRANNOC_TEST_GROUPING PROPERTY STRINGS BATCHES SUITES CASES)
if(NOT BRANNOC_TEST_GROUPING MATCHES "^(BATCHES|SUITES|CASES)$")
  message(FATAL_ERROR "BRANNOC_TEST_GROUPING is BATCHES, SUITES or CASES, not ${BRANNOC_TEST_GROUPING}")
endif()
set(BRANNOC_TEST_BATCH_SUITES 16 CACHE STRING "Most test suites in one process when BRANNOC_TEST_GROUPING is BATCHES")
if(NOT BRANNOC_TEST_BATCH_SUITES MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "BRANNOC_TEST_BATCH_SUITES is a positive number, not ${BRANNOC_TEST_BATCH_SUITES}")
endif()

set(_BRANNOC_TEST_LIST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/BrannocTestSuitesList.cmake)

# brannoc_test_home(<out-var> <name>)
# The environment that gives the tests of <name> (a test program or a test)
# a home, configuration, data, cache and documents folder of their own under
# the build folder, so no test reads or writes the folders of whoever runs
# it (a developer's settings, a cab's local database and tile cache).
function(brannoc_test_home out name)
  set(home ${CMAKE_BINARY_DIR}/test-homes/${name})
  file(MAKE_DIRECTORY ${home})
  set(${out} "HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share;XDG_CACHE_HOME=${home}/.cache;XDG_STATE_HOME=${home}/.local/state;XDG_DOCUMENTS_DIR=${home}/Documents" PARENT_SCOPE)
endfunction()

# brannoc_give_tests_home(<test>...)
# Sets each test's environment to brannoc_test_home's (for tests added with
# add_test itself).
function(brannoc_give_tests_home)
  foreach(test IN LISTS ARGN)
    brannoc_test_home(environment ${test})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${environment})
  endforeach()
endfunction()

# brannoc_register_tests(<target> FILTER <gtest filter> LABEL <label>
#                        TIMEOUT <seconds per test> ENVIRONMENT <VAR=value;...>
#                        [GROUPING BATCHES|SUITES|CASES])
# GROUPING SUITES keeps this executable's suites in processes of their own
# when BRANNOC_TEST_GROUPING is BATCHES, for suites that need a fresh process.
# Every test of the executable runs with its home (brannoc_test_home); the
# ENVIRONMENT given comes after it and may override it.
function(brannoc_register_tests target)
  cmake_parse_arguments(ARG "" "FILTER;LABEL;TIMEOUT;GROUPING" "ENVIRONMENT" ${ARGN})
  brannoc_test_home(home_environment ${target})
  set(ARG_ENVIRONMENT "${home_environment};${ARG_ENVIRONMENT}")
  set(grouping ${BRANNOC_TEST_GROUPING})
  if(ARG_GROUPING AND NOT ARG_GROUPING MATCHES "^(BATCHES|SUITES|CASES)$")
    message(FATAL_ERROR "GROUPING of ${target} is BATCHES, SUITES or CASES, not ${ARG_GROUPING}")
  endif()
  if(ARG_GROUPING AND grouping STREQUAL "BATCHES")
    set(grouping ${ARG_GROUPING})
  endif()
  get_property(counter TARGET ${target} PROPERTY BRANNOC_TEST_LIST_COUNTER)
  if(NOT counter)
    set(counter 0)
  endif()
  math(EXPR counter "${counter} + 1")
  set_property(TARGET ${target} PROPERTY BRANNOC_TEST_LIST_COUNTER ${counter})

  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_tests_${counter}")
  string(CONCAT content
    "set(EXECUTABLE [==[$<TARGET_FILE:${target}>]==])\n"
    "set(FILTER [==[${ARG_FILTER}]==])\n"
    "set(MODE ${grouping})\n"
    "set(BATCH_SUITES ${BRANNOC_TEST_BATCH_SUITES})\n"
    "set(TIMEOUT ${ARG_TIMEOUT})\n"
    "set(LABELS [==[${ARG_LABEL}]==])\n"
    "set(ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])\n"
    "set(WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "set(DISCOVERY_TIMEOUT 120)\n"
    "set(OUTPUT [==[${base}.cmake]==])\n"
    "if(EXISTS \"\${EXECUTABLE}\")\n"
    "  if(NOT EXISTS \"\${OUTPUT}\" OR\n"
    "     NOT \"\${OUTPUT}\" IS_NEWER_THAN \"\${EXECUTABLE}\" OR\n"
    "     NOT \"\${OUTPUT}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR\n"
    "     NOT \"\${OUTPUT}\" IS_NEWER_THAN [==[${_BRANNOC_TEST_LIST_SCRIPT}]==])\n"
    "    include([==[${_BRANNOC_TEST_LIST_SCRIPT}]==])\n"
    "  endif()\n"
    "  include(\"\${OUTPUT}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
