#!/usr/bin/env bash
# Runs a command with a fresh, empty home folder (HOME and the XDG folders
# under it) and fails, naming what it finds, when the command left anything
# there: the test command runs the tests this way, so a test that writes
# into the home of whoever runs it (a developer's settings, a cab's local
# database or tile cache) fails the run instead.
#
#   fresh-home.sh <command> [<argument>...]    exits with the command's status,
#                                              or 1 when it left something
#   fresh-home.sh --self-test                  checks the check
set -uo pipefail

if [ "${1:-}" = "--self-test" ]; then
  self=$0
  failed=0
  expect() {  # <wanted status> <command>...
    local wanted=$1 got=0
    shift
    bash "$self" "$@" >/dev/null 2>&1 || got=$?
    if [ "$got" -ne "$wanted" ]; then
      echo "fresh-home self-test: '$*' gave $got, not $wanted" >&2
      failed=1
    fi
  }
  expect 0 true
  expect 3 sh -c 'exit 3'
  expect 1 sh -c 'mkdir -p "$HOME/Documents/Brannoc" && : > "$HOME/Documents/Brannoc/map_tile_cache.db"'
  expect 1 sh -c 'mkdir -p "$XDG_CONFIG_HOME/Brannoc"'
  expect 1 sh -c 'touch "$HOME/.hidden"'
  # What the command's own status says stays said.
  expect 3 sh -c 'touch "$HOME/x"; exit 3'
  [ "$failed" -eq 0 ] && echo "fresh-home self-test: passed"
  exit "$failed"
fi

[ $# -ge 1 ] || { echo "usage: fresh-home.sh <command> [<argument>...]" >&2; exit 2; }
home=$(mktemp -d "${TMPDIR:-/tmp}/brannoc-fresh-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
status=0
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" "$@" || status=$?
left=$(cd "$home" && find . -mindepth 1 | sed 's|^\./|~/|' | sort)
if [ -n "$left" ]; then
  echo "fresh-home: the run wrote into the home folder it was given (a test must use its own folders):" >&2
  printf '%s\n' "$left" | head -50 | sed 's/^/  /' >&2
  [ "$status" -eq 0 ] && status=1
fi
exit "$status"
