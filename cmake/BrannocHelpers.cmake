include(BrannocPrecompiledHeaders)

# brannoc_library(<name> [SOURCES ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Builds packages/<name> (or any folder) as a static library whose public
# headers live under src/<name>/ and are included as <name>/file.h.
function(brannoc_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  brannoc_precompile_library_headers(${name} ${ARG_PUBLIC_LIBS} ${ARG_PRIVATE_LIBS})
endfunction()

# brannoc_test(<name> LABEL <label> SOURCES ... [LIBS ...] [ENVIRONMENT ...])
# One GoogleTest executable registered with CTest; the label lets one
# library's tests run alone (ctest -L <label>).
function(brannoc_test name)
  if(NOT BRANNOC_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} brannoc_testing_main GTest::gtest GTest::gmock)
  brannoc_precompile_test_headers(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES
      LABELS "${ARG_LABEL}"
      TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENVIRONMENT}")
endfunction()

# brannoc_glob_package(<name> [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [TEST_LIBS ...])
# A library made of every source under src/, with one test executable made of
# every source under tests/ (label <name>). Nothing is built while a folder
# holds no source yet.
function(brannoc_glob_package name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS;TEST_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h)
  if(NOT sources)
    return()
  endif()
  brannoc_library(${name} SOURCES ${sources} PUBLIC_LIBS ${ARG_PUBLIC_LIBS} PRIVATE_LIBS ${ARG_PRIVATE_LIBS})
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  if(test_sources)
    brannoc_test(${name}_tests LABEL ${name} SOURCES ${test_sources} LIBS ${name} ${ARG_TEST_LIBS} brannoc_testing)
  endif()
endfunction()

# brannoc_source_definitions(<target> SOURCES <file>... DEFINITIONS <definition>...)
# Compile definitions that only some sources of a target read, typically an
# absolute path of this checkout (BRANNOC_SOURCE_DIR="..."). Given to the
# whole target, such a path changes every compile line of it, and the
# compiler cache misses for all of them in any other checkout folder; given to
# the sources that read it, only those are compiled again. Those sources do
# not use the target's precompiled header (they are compiled with other
# definitions).
function(brannoc_source_definitions target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEFINITIONS" ${ARGN})
  set_property(SOURCE ${ARG_SOURCES} TARGET_DIRECTORY ${target}
               APPEND PROPERTY COMPILE_DEFINITIONS ${ARG_DEFINITIONS})
  set_property(SOURCE ${ARG_SOURCES} TARGET_DIRECTORY ${target}
               PROPERTY SKIP_PRECOMPILE_HEADERS ON)
endfunction()
