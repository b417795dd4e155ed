#!/usr/bin/env bash
# Test of check-packages.sh against a configured build folder: the install
# script's list passes; the same list without the package that provides a
# configuration the build found fails and names that package.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir=${1:?usage: check-packages-test.sh <build dir>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$here/install-deps.sh" --list > "$work/full.txt"
bash "$here/check-packages.sh" "$build_dir" "$work/full.txt"

owner=$(dpkg -S "$(sed -n 's/^Qt6OpenGL_DIR:PATH=//p' "$build_dir/CMakeCache.txt")/Qt6OpenGLConfig.cmake" | cut -d: -f1)
grep -vx "$owner" "$work/full.txt" > "$work/short.txt"
if bash "$here/check-packages.sh" "$build_dir" "$work/short.txt" 2> "$work/errors.txt"; then
  echo "FAIL: the check passed without $owner" >&2
  exit 1
fi
if ! grep -q "package $owner " "$work/errors.txt"; then
  echo "FAIL: the check did not name $owner:" >&2
  cat "$work/errors.txt" >&2
  exit 1
fi
echo "PASS"
