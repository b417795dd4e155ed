# The compiler cache (ccache), shared by every checkout on the machine.
#
# A clone in another folder reuses what an earlier build compiled when no
# compile line holds a path of the checkout: ccache rewrites paths under the
# base folder (the checkout) relative to the build folder, and does not hash
# the build folder (with -g GCC would write it into the objects' debug
# information; a hit keeps the folder of the build that compiled it). The
# sloppiness is the one the scripts export (scripts/test.sh), so their builds
# and this launcher's share entries; the include_file_* ones let a header
# written just before the compile (generated tables, moc output) still be
# cached.
#
# -DCMAKE_CXX_COMPILER_LAUNCHER= (empty) builds without the cache; a launcher
# given on the command line is used as it is.
set(BRANNOC_CCACHE_SLOPPINESS "pch_defines,time_macros,include_file_mtime,include_file_ctime")
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT DEFINED CMAKE_CXX_COMPILER_LAUNCHER)
  set(_brannoc_launcher
      env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=${BRANNOC_CCACHE_SLOPPINESS} ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_brannoc_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_brannoc_launcher})
endif()

# Qt Test gives every target that links it this build's folders as the
# definitions QT_TESTCASE_BUILDDIR and QT_TESTCASE_SOURCEDIR, for QTEST_MAIN
# and QFINDTESTDATA, which these tests do not use (GoogleTest's main, test
# data found through their own paths). In every compile line of every test
# they would make the cache miss in any other folder.
function(brannoc_drop_checkout_paths_from_qt_test)
  if(NOT TARGET Qt6::Test)
    return()
  endif()
  get_target_property(definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  if(definitions)
    list(FILTER definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
    set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${definitions}")
  endif()
endfunction()
