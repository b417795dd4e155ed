include(BrannocTestRegistration)
include(BrannocUnityBuild)

# brannoc_library(<name> [SOURCES ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Builds packages/<name> (or any folder) as a static library whose public
# headers live under src/<name>/ and are included as <name>/file.h.
function(brannoc_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  brannoc_unity_build(${name})
endfunction()

# brannoc_test(<name> LABEL <label> SOURCES ... [LIBS ...] [ENVIRONMENT ...] [CORE])
# One GoogleTest executable registered with CTest; the label lets one
# library's tests run alone (ctest -L <label>). CORE: the test main makes a
# GUI application without Qt Widgets (for libraries that must not link it).
#
# brannoc_test(<name> LABELS_BY_SOURCES SOURCES ... [LIBS ...]) builds the
# executable without registering its tests; brannoc_test_label then labels
# the tests of each group of its sources (several areas in one executable,
# linked once, each area still run alone with ctest -L).
function(brannoc_test name)
  if(NOT BRANNOC_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "CORE;LABELS_BY_SOURCES" "LABEL;TIMEOUT;GROUPING" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_CORE)
    set(test_main brannoc_testing_core_main)
  else()
    set(test_main brannoc_testing_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${test_main} GTest::gtest GTest::gmock)
  # Qt's QTRY_* waits fail the GoogleTest test when they run out (the header
  # says why); found through the test main's include folder, so the compile
  # line names no path of the checkout.
  target_compile_options(${name} PRIVATE "SHELL:-include testing/qtry_in_gtest.h")
  brannoc_unity_build(${name})
  if(ARG_LABELS_BY_SOURCES)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  brannoc_register_tests(${name} FILTER "*" LABEL "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
    GROUPING "${ARG_GROUPING}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENVIRONMENT}")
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

# brannoc_build_paths(<target> <name> <path> [<name> <path>]...)
# Paths of this checkout or build (a source folder, a helper program's
# $<TARGET_FILE:...>) that the sources of <target> read at run time as
# build_paths::<name> (const char*), declared in "build_paths.h".
#
# The paths are compiled into one small generated source per call; the
# header holds only the names. A path given as a compile definition would
# make the compiler cache miss for every source compiled with it in any
# other checkout folder; this way only the tiny generated source is compiled
# again there.
function(brannoc_build_paths target)
  if(NOT TARGET ${target})
    return()
  endif()
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "brannoc_build_paths(${target}): give <name> <path> pairs")
  endif()
  get_property(calls TARGET ${target} PROPERTY BRANNOC_BUILD_PATHS_CALLS)
  if(NOT calls)
    set(calls 0)
  endif()
  math(EXPR calls "${calls} + 1")
  set_property(TARGET ${target} PROPERTY BRANNOC_BUILD_PATHS_CALLS ${calls})
  get_property(names TARGET ${target} PROPERTY BRANNOC_BUILD_PATHS_NAMES)
  set(definitions "")
  while(pairs)
    list(POP_FRONT pairs name value)
    list(APPEND names ${name})
    string(APPEND definitions "const char* const ${name} = R\"brannoc_path(${value})brannoc_path\";\n")
  endwhile()
  set_property(TARGET ${target} PROPERTY BRANNOC_BUILD_PATHS_NAMES ${names})

  set(dir ${CMAKE_BINARY_DIR}/build_paths/${target})
  set(declarations "")
  foreach(name IN LISTS names)
    string(APPEND declarations "extern const char* const ${name};\n")
  endforeach()
  # Names only: the same text in every checkout, so the sources that include
  # it still come from the compiler cache.
  file(CONFIGURE OUTPUT ${dir}/build_paths.h CONTENT
    "// Generated by CMake (brannoc_build_paths): paths of this build, defined in\n// build_paths_<n>.cpp beside this file.\n#pragma once\n\nnamespace build_paths {\n${declarations}}  // namespace build_paths\n"
    @ONLY)
  file(GENERATE OUTPUT ${dir}/build_paths_${calls}.cpp CONTENT
    "// Generated by CMake (brannoc_build_paths).\n#include \"build_paths.h\"\n\nnamespace build_paths {\n${definitions}}  // namespace build_paths\n")
  target_sources(${target} PRIVATE ${dir}/build_paths_${calls}.cpp)
  target_include_directories(${target} PRIVATE ${dir})
  set_source_files_properties(${dir}/build_paths_${calls}.cpp TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_AUTOMOC ON)
endfunction()

# brannoc_test_label(<executable> LABEL <label> SOURCES <files>... [TIMEOUT s] [ENVIRONMENT ...])
# Registers with CTest, under <label>, the tests of <executable> (built by
# brannoc_test ... LABELS_BY_SOURCES) whose suites <files> define (TEST,
# TEST_F, TEST_P, TYPED_TEST: suite names found in the sources).
# brannoc_test_label(<executable> REST LABEL <label> ...) registers every test
# no earlier call claimed, so a suite the scan missed still runs.
function(brannoc_test_label target)
  if(NOT TARGET ${target})
    return()
  endif()
  cmake_parse_arguments(ARG "REST" "LABEL;TIMEOUT" "SOURCES;ENVIRONMENT" ${ARGN})
  if(ARG_REST)
    get_property(claimed TARGET ${target} PROPERTY BRANNOC_CLAIMED_SUITES)
    if(NOT claimed)
      set(filter "*")
    else()
      list(JOIN claimed ":" filter)
      set(filter "-${filter}")
    endif()
  else()
    set(patterns "")
    foreach(file IN LISTS ARG_SOURCES)
      if(NOT file MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      if(NOT IS_ABSOLUTE ${file})
        set(file ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      endif()
      file(STRINGS ${file} lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*[A-Z_]+[ \t]*\\([ \t]*([A-Za-z0-9_]+).*$" "\\1" suite "${line}")
        # Plain, typed (Suite/0.Name) and parameterised (Prefix/Suite.Name/0).
        list(APPEND patterns "${suite}.*" "${suite}/*" "*/${suite}.*")
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES patterns)
    if(NOT patterns)
      return()
    endif()
    set_property(TARGET ${target} APPEND PROPERTY BRANNOC_CLAIMED_SUITES ${patterns})
    list(JOIN patterns ":" filter)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  brannoc_register_tests(${target} FILTER "${filter}" LABEL "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENVIRONMENT}")
endfunction()
