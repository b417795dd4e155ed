#!/usr/bin/env bash
# Shows the workspace with data, without a backend or a printer of your own:
# builds the end-to-end shift's programs (the Debug build of the test
# command), then starts the fake backend with the shift's seed (an
# organization, a machine account, a harvest object of 2,000 stems with logs,
# assortment groups and a landing), the simulated printer module, a GPS
# receiver driving past the stems and brannoc on a virtual screen. It
# connects the printer, pairs the machine, syncs and opens the harvest
# object, then waits: Enter takes a picture of the screen, Ctrl+D stops
# everything. The pictures and logs go to build/debug/explore (OUT=… for
# another folder); explore.json there names the virtual display, so that
# DISPLAY=:N xdotool can click and type on it. EXPLORE_SCREEN=1024x768 gives
# the virtual screen another size (1280x800 without it); EXPLORE_STEPS names
# more of the shift's steps to take before waiting (start_load,pass_piles;
# proposals seeds the backend with setting proposals and pictures their banner).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

build_dir=$(realpath -m "${BUILD_DIR:-build/debug}")
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRANNOC_SANITIZE=ON \
  -DBRANNOC_DEBUG_INFO=LINES -DBRANNOC_UNITY_BATCH_SIZE=8 >/dev/null
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" --target e2e_programs

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
out=${OUT:-$build_dir/explore}
exec /usr/bin/python3 testing/e2e/e2e_shift.py --explore \
  --brannoc "$build_dir/testing/e2e/brannoc-e2e" \
  --backend "$build_dir/testing/backend/brannoc-fake-backend" \
  --simulator "$build_dir/testing/serial/brannoc-module-simulator" \
  --serial-library "$build_dir/testing/serial/libbrannoc_fake_serialport.so" \
  --key sb_publishable_localFakeBackendKey0000000 \
  --out "$out"
