# Precompiled headers for the heavy headers most sources include: the
# standard library, Qt, QCoro, nlohmann::json and, in tests, GoogleTest and
# Qt Test. brannoc_library and brannoc_test call these; -DBRANNOC_PCH=ON
# turns them on.
#
# Off by default: in the Debug build with AddressSanitizer and debug
# information a precompiled header is 200-270 MB, and loading it costs about
# what parsing the headers costs, while most of a source's time here goes to
# code generation. Measured on quorvane_api (GCC 12, processor time of one
# compile): the tests' header took 41 s to make, the library's 18 s;
# forwarding_feature.cpp 54 s with and without, quorvane_client.cpp 25.5 s
# with against 21.7 s without, backend_rows_test.cpp 32.9 s with against
# 23.5 s without.
#
# GCC uses a precompiled header only when the compile line matches the one it
# was made with, macro for macro (QT_NETWORK_LIB, QT_WIDGETS_LIB, ...). So
# each library makes its own, and a test executable reuses the one of an
# earlier test executable when both link the same libraries and have the same
# definitions and options (checked once every folder is read; otherwise the
# test makes its own).
option(BRANNOC_PCH "Precompile the common heavy headers (Qt, QCoro, JSON, GoogleTest)" OFF)
# A precompiled header costs about as much as compiling two or three sources;
# smaller targets are built without one.
set(BRANNOC_PCH_MIN_SOURCES 4 CACHE STRING "Fewest C++ sources of a target that gets a precompiled header")

# Whether one of the libraries, or a library they publicly link, is <wanted>.
function(_brannoc_pch_reaches out wanted)
  set(pending ${ARGN})
  set(seen "")
  set(found FALSE)
  while(pending)
    list(POP_FRONT pending lib)
    if(lib IN_LIST seen OR lib MATCHES "^\\$<" OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(aliased ${lib} ALIASED_TARGET)
    if(aliased)
      set(lib ${aliased})
    endif()
    if(lib STREQUAL wanted)
      set(found TRUE)
      break()
    endif()
    get_target_property(next ${lib} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND pending ${next})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The headers to precompile for a target linking <libs> (TEST: a GoogleTest
# executable).
function(_brannoc_pch_headers out kind)
  set(libs ${ARGN})
  set(headers
    <algorithm> <chrono> <cstdint> <functional> <map> <memory> <optional> <set>
    <stdexcept> <string> <string_view> <utility> <vector>)
  # An imported target found in the top folder may carry another name there.
  foreach(pair
      "Qt6::Core|<QByteArray>|<QObject>|<QPointer>|<QString>|<QTimer>|<QVariant>"
      "Qt6::Widgets|<QWidget>|<QLabel>|<QBoxLayout>|<QPushButton>|<QToolButton>"
      "Qt6::Network|<QNetworkAccessManager>|<QNetworkReply>"
      "QCoro6::Core|<qcoro/qcorotask.h>"
      "nlohmann_json::nlohmann_json|<nlohmann/json.hpp>"
      "Qt6::Test|<QTest>|<QSignalSpy>"
      "GTest::gtest|<gtest/gtest.h>")
    string(REPLACE "|" ";" pair "${pair}")
    list(POP_FRONT pair wanted)
    if(wanted MATCHES "^(Qt6::Test|GTest::gtest)$" AND NOT kind STREQUAL "TEST")
      continue()
    endif()
    _brannoc_pch_reaches(found ${wanted} ${libs})
    if(NOT found AND TARGET ${wanted})
      get_target_property(real ${wanted} ALIASED_TARGET)
      if(real)
        _brannoc_pch_reaches(found ${real} ${libs})
      endif()
    endif()
    if(found)
      list(APPEND headers ${pair})
    endif()
  endforeach()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

function(_brannoc_pch_source_count out target)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)(\\.in)?$")
  list(LENGTH sources count)
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# brannoc_precompile_library_headers(<target> <libs it links>...)
function(brannoc_precompile_library_headers target)
  if(NOT BRANNOC_PCH)
    return()
  endif()
  _brannoc_pch_source_count(count ${target})
  if(count LESS BRANNOC_PCH_MIN_SOURCES)
    return()
  endif()
  _brannoc_pch_headers(headers LIBRARY ${ARGN})
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# brannoc_precompile_test_headers(<target>)
# Which test makes the header and which reuse it is decided once every folder
# is read (_brannoc_pch_share), when each test's libraries, definitions and
# options are complete.
function(brannoc_precompile_test_headers target)
  if(BRANNOC_PCH)
    set_property(GLOBAL APPEND PROPERTY BRANNOC_PCH_TESTS ${target})
  endif()
endfunction()

# Whether <target> compiles as <owner> does: same precompiled headers,
# libraries, definitions and options.
function(_brannoc_pch_compiles_like out target owner)
  foreach(property BRANNOC_PCH_HEADERS LINK_LIBRARIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES)
    get_property(mine TARGET ${target} PROPERTY ${property})
    get_property(theirs TARGET ${owner} PROPERTY ${property})
    if(NOT "${mine}" STREQUAL "${theirs}")
      set(${out} FALSE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# A test reuses the precompiled header of another that compiles as it does;
# otherwise a test of at least BRANNOC_PCH_MIN_SOURCES sources makes its own,
# and a smaller one goes without.
function(_brannoc_pch_share)
  get_property(tests GLOBAL PROPERTY BRANNOC_PCH_TESTS)
  set(large "")
  set(small "")
  foreach(target IN LISTS tests)
    # The test support is defined after the libraries' tests: the headers are
    # chosen from what the test links once everything is defined.
    get_target_property(libs ${target} LINK_LIBRARIES)
    _brannoc_pch_headers(headers TEST ${libs})
    set_property(TARGET ${target} PROPERTY BRANNOC_PCH_HEADERS ${headers})
    _brannoc_pch_source_count(count ${target})
    if(count LESS BRANNOC_PCH_MIN_SOURCES)
      list(APPEND small ${target})
    else()
      list(APPEND large ${target})
    endif()
  endforeach()
  set(owners "")
  foreach(target IN LISTS large small)
    set(reuse "")
    foreach(owner IN LISTS owners)
      _brannoc_pch_compiles_like(same ${target} ${owner})
      if(same)
        set(reuse ${owner})
        break()
      endif()
    endforeach()
    if(reuse)
      set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${reuse})
    elseif(target IN_LIST large)
      get_target_property(headers ${target} BRANNOC_PCH_HEADERS)
      target_precompile_headers(${target} PRIVATE ${headers})
      list(APPEND owners ${target})
    endif()
  endforeach()
endfunction()

if(BRANNOC_PCH)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _brannoc_pch_share)
endif()
