# Registers the tests of a GoogleTest executable with CTest.
#
# The tests are listed when CTest starts (the executable exists only after
# the build) and listed again whenever the executable is newer than the list.
#
# Each test suite runs as one process (BRANNOC_TEST_GROUPING=SUITES, the
# default): a sanitized test executable takes a large share of a short test's
# time just to start, map its debug information and set up its Qt
# application, so one process per test multiplied that by every test. A
# failing test still names itself in the output ("[  FAILED  ] Suite.Name"),
# and `--gtest_filter=Suite.Name` on the executable runs it alone.
# BRANNOC_TEST_GROUPING=CASES registers one process per test, as CTest names
# (Suite.Name) for `ctest -R` on a single test.
set(BRANNOC_TEST_GROUPING SUITES CACHE STRING "CTest runs a GoogleTest executable per test suite (SUITES) or per test (CASES)")
set_property(CACHE BRANNOC_TEST_GROUPING PROPERTY STRINGS SUITES CASES)
if(NOT BRANNOC_TEST_GROUPING MATCHES "^(SUITES|CASES)$")
  message(FATAL_ERROR "BRANNOC_TEST_GROUPING is SUITES or CASES, not ${BRANNOC_TEST_GROUPING}")
endif()

set(_BRANNOC_TEST_LIST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/BrannocTestSuitesList.cmake)

# brannoc_register_tests(<target> FILTER <gtest filter> LABEL <label>
#                        TIMEOUT <seconds per test> ENVIRONMENT <VAR=value;...>)
function(brannoc_register_tests target)
  cmake_parse_arguments(ARG "" "FILTER;LABEL;TIMEOUT" "ENVIRONMENT" ${ARGN})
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
    "set(MODE ${BRANNOC_TEST_GROUPING})\n"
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
