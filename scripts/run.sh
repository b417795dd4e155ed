#!/usr/bin/env bash
# Installs what is missing, builds the Release program and starts brannoc.
#
#   bash scripts/run.sh                       start brannoc
#   bash scripts/run.sh --simulated-module    start it with a simulated printer module
#   bash scripts/run.sh --build-only          build what runs and installs, start nothing
#
# With --simulated-module the simulated module of testing/ runs as a program
# of its own on a pseudo-terminal, and brannoc finds it as the USB serial
# port ttyUSB0 through the test libserialport (LIBSERIALPORT_PATH), so the
# program can be tried without a printer. Other arguments go to brannoc.
# The build holds everything `cmake --install` installs: brannoc, its helper
# kelvaro and the initial database. BUILD_DIR (default build/release) and
# JOBS choose the build folder and the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

simulated=0
build_only=0
args=()
for arg in "$@"; do
  case "$arg" in
    --simulated-module) simulated=1 ;;
    --build-only) build_only=1 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) args+=("$arg") ;;
  esac
done

if [ "$build_only" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  cat >&2 <<'TEXT'
run: there is no display. brannoc is a window program; on a machine without
a screen, start a virtual one with Xvfb and run it there:

    Xvfb :99 -screen 0 1280x800x24 -nolisten tcp &
    DISPLAY=:99 bash scripts/run.sh --simulated-module

To see the window, take a picture of the virtual screen:
xwd -root -display :99 -out screen.xwd. Key presses such as Ctrl+Tab (print)
can be sent with: DISPLAY=:99 xdotool key ctrl+Tab
(Xvfb, xwd and xdotool come with scripts/install-deps.sh.)
TEXT
  exit 2
fi

bash scripts/install-deps.sh

# The compiler cache stays in its usual place and is shared with every other
# checkout on this machine: paths are hashed relative to this checkout and the
# build folder is not hashed, so a clone in another folder reuses what an
# earlier build compiled. The sloppiness lets precompiled headers be cached.
# (The CMake configuration gives ccache the same settings.)
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

build_dir=${BUILD_DIR:-build/release}
jobs=${JOBS:-$(nproc)}
# The tests' support is configured too: the module simulator and the test
# libserialport live there. Only the programs below are built.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRANNOC_BUILD_TESTS=ON >/dev/null
# What the program and its installation need: brannoc with the initial
# database beside it, and kelvaro (the GPS mirror's helper, which brannoc
# looks for beside itself and `cmake --install` installs with it).
targets=(brannoc kelvaro local_db_initial_database)
if [ "$simulated" -eq 1 ]; then
  targets+=(brannoc-module-simulator brannoc_fake_serialport)
fi
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
[ "$build_only" -eq 1 ] && exit 0

build_dir=$(cd "$build_dir" && pwd)
# Logs and other files of the run go to a folder of their own.
run_dir="$build_dir/run"
mkdir -p "$run_dir"

simulator_pid=
cleanup() {
  if [ -n "$simulator_pid" ]; then
    kill "$simulator_pid" 2>/dev/null || true
    wait "$simulator_pid" 2>/dev/null || true
  fi
  rm -f "${device_file:-}"
}
trap cleanup EXIT

if [ "$simulated" -eq 1 ]; then
  device_file=$(mktemp)
  "$build_dir/testing/serial/brannoc-module-simulator" --device-file "$device_file" &
  simulator_pid=$!
  for _ in $(seq 100); do
    [ -s "$device_file" ] && break
    kill -0 "$simulator_pid" 2>/dev/null || { echo "run: the module simulator did not start" >&2; exit 1; }
    sleep 0.1
  done
  device=$(cat "$device_file")
  [ -n "$device" ] || { echo "run: the module simulator gave no device" >&2; exit 1; }
  echo "run: simulated printer module on $device, offered to brannoc as ttyUSB0"
  export LIBSERIALPORT_PATH="$build_dir/testing/serial/libbrannoc_fake_serialport.so"
  export BRANNOC_FAKE_SERIAL_PORTS="ttyUSB0|$device|USB Serial Port|FTDI|FT232R USB UART|SIM00001"
fi

cd "$run_dir"
status=0
"$build_dir/runner/brannoc" "${args[@]+"${args[@]}"}" || status=$?
exit "$status"
