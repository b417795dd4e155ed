#!/usr/bin/env bash
# Lists every GoogleTest test that skipped in the last CTest run, with the
# reason it gave: CTest counts a batch of suites as passed when some of its
# tests skipped, so the run's own summary does not show them.
# Usage: report-skips.sh <build>/Testing/Temporary/LastTest.log
set -euo pipefail
log=${1:?the LastTest.log of the run}
[ -f "$log" ] || exit 0
# GoogleTest prints "<file>:<line>: Skipped", the reason on the lines after
# it, then "[  SKIPPED ] Suite.Name (<n> ms)".
skips=$(awk '
  /: Skipped$/ { reason = ""; collecting = 1; next }
  collecting && /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
    name = $0
    sub(/^\[  SKIPPED \] /, "", name)
    sub(/ \([0-9]+ ms\)$/, "", name)
    print name ": " (reason == "" ? "(no reason given)" : reason)
    collecting = 0
    next
  }
  collecting && NF { reason = (reason == "" ? $0 : reason " " $0) }
' "$log" | sort -u)
if [ -z "$skips" ]; then
  echo "No test skipped."
else
  echo "Skipped tests, with their reasons:"
  printf '%s\n' "$skips" | sed 's/^/  /'
fi
