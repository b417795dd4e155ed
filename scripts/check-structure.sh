#!/usr/bin/env bash
# Checks the house rules of the source tree. Each rule is a function that
# prints one line per finding, "<file>:<line>: <rule>: <what>"; the check
# fails when any rule found something.
#
#   scripts/check-structure.sh            every rule
#   scripts/check-structure.sh RULE...    the named rules (function names)
set -euo pipefail
cd "$(dirname "$0")/.."

# The C++ sources under a folder, tracked or not.
sources_under() {
  find "$1" -type f \( -name '*.cpp' -o -name '*.h' \) | sort
}

# Backend includes in the UI: pages and widgets reach the backend client only
# through core services. A file under app/src/ui that includes a header of
# the quorvane_api, remote_db or local_db package is a finding, unless it is
# an install file (*_install.cpp/.h: it wires the program's parts) or a
# source adapter (*_source_adapter.cpp/.h: it only forwards to the backend).
rule_backend_includes_in_ui() {
  sources_under app/src/ui | grep -vE '(_install|_source_adapter)\.(cpp|h)$' |
    xargs -r grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](quorvane_api|remote_db|local_db)/' |
    sed -E 's/^([^:]+):([0-9]+):.*[<"]([a-z_]+)\/.*/\1:\2: backend includes in the UI: includes a \3 header (only install and source-adapter files may)/' ||
    true
}

rules=(
  rule_backend_includes_in_ui
)

if [ $# -gt 0 ]; then rules=("$@"); fi
found=0
for rule in "${rules[@]}"; do
  out=$("$rule")
  if [ -n "$out" ]; then
    printf '%s\n' "$out"
    found=$((found + $(printf '%s\n' "$out" | wc -l)))
  fi
done
if [ "$found" -gt 0 ]; then
  echo "check-structure: $found finding(s)" >&2
  exit 1
fi
echo "check-structure: ok"
