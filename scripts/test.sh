#!/usr/bin/env bash
# Installs what is missing, builds everything (Debug with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# The compiler cache stays in its usual place and is shared with every other
# checkout on this machine: paths are hashed relative to this checkout and the
# build folder is not hashed, so a clone in another folder reuses what an
# earlier build compiled. The sloppiness lets precompiled headers be cached.
# (The CMake configuration gives ccache the same settings.)
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

build_dir=${BUILD_DIR:-build/debug}
jobs=${JOBS:-$(nproc)}

# Line tables only for debug information (sanitizer reports still name
# function, file and line): far smaller objects, archives and executables,
# so less time compiling and linking. The benchmarks are not built here:
# their sanitized Debug executables cost about as much linking as all the
# tests and are never run by it; BENCHMARKS=1 builds them too (they compile
# against the same libraries, so a change that breaks them shows there).
benchmarks=OFF
if [ "${BENCHMARKS:-0}" = 1 ]; then benchmarks=ON; fi
# Sources are compiled eight to a translation unit (unity builds): they spend
# most of their time on the same headers and templates.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRANNOC_SANITIZE=ON \
  -DBRANNOC_DEBUG_INFO=LINES -DBRANNOC_BUILD_BENCHMARKS="$benchmarks" -DBRANNOC_UNITY_BATCH_SIZE=8
# Everything the configuration found must come from the install script's
# packages, so a fresh machine configures as this one did.
bash scripts/check-packages.sh "$build_dir"
# No co_await in a form GCC 12 miscompiles.
bash scripts/check-co-await.sh
# The five house rules of the product code (no qDebug, no instance() outside
# the process-wide objects and installs, no exception text in a translated
# message, no function over 150 lines, namespaces that follow the folders).
bash scripts/check-structure.sh
cmake --build "$build_dir" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

# A run that finds no test fails (a label or build mistake that registers
# nothing is not a pass). Every test that skipped is listed after the run
# with the reason it gave, also when it ran inside a batch counted as passed.
# Each test program runs with home and data folders of its own under the
# build folder (brannoc_test_home, cmake/BrannocTestRegistration.cmake); the
# run itself gets a fresh, empty home, and fails naming anything a test
# wrote there (scripts/fresh-home.sh), so no test touches the real one.
status=0
bash scripts/fresh-home.sh ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$jobs" "$@" ||
  status=$?
bash scripts/report-skips.sh "$build_dir/Testing/Temporary/LastTest.log"
exit "$status"
