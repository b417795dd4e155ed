#!/usr/bin/env bash
# Checks that everything a configured build found comes from a Debian package
# the install script installs, or one those packages pull in (installs are
# without recommended packages). Run after configuring:
#
#   scripts/check-packages.sh <build dir> [package list file]
#
# It reads the CMake cache's paths (package configurations found by
# find_package as *_DIR, headers and libraries found by find_path and
# find_library, programs), maps each to the Debian package that owns it
# (dpkg -S) and fails naming every package that a fresh machine would not
# have. Without a list file, the list is scripts/install-deps.sh --list.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build_dir=${1:?usage: check-packages.sh <build dir> [package list file]}
cache="$build_dir/CMakeCache.txt"
[ -f "$cache" ] || { echo "check-packages: no CMake cache in $build_dir (configure first)" >&2; exit 2; }

if [ $# -ge 2 ]; then
  listed=$(grep -v '^[[:space:]]*\(#\|$\)' "$2")
else
  listed=$(bash "$here/install-deps.sh" --list)
fi
listed=$(printf '%s\n' $listed | sort -u)

# The closure of the list under Depends and Pre-Depends, cached in the build
# folder; it is computed again when the list or the package index changes.
index_stamp=$( (stat -c %Y /var/cache/apt/pkgcache.bin /var/lib/dpkg/status 2>/dev/null || true) | tr "\n" " ")
key=$(printf '%s\n%s\n' "$listed" "$index_stamp" | sha256sum | cut -d' ' -f1)
closure_file="$build_dir/package-closure-${key:0:16}.txt"
if [ ! -f "$closure_file" ] || [ "$(head -n1 "$closure_file")" != "$key" ]; then
  {
    echo "$key"
    # shellcheck disable=SC2086
    apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
      --no-enhances $listed 2>/dev/null | grep -v '^[[:space:]<]' | sed 's/:.*//' | sort -u
    printf '%s\n' "$listed"
  } > "$closure_file.tmp"
  mv "$closure_file.tmp" "$closure_file"
fi
declare -A allowed=()
while read -r pkg; do allowed[$pkg]=1; done < <(tail -n +2 "$closure_file")

# What the build found: every FILEPATH entry (libraries, headers, programs)
# and the PATH entries of package configurations and header folders, when
# they exist outside the source and build folders.
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
build_abs=$(cd "$build_dir" && pwd)
names=()
paths=()
while IFS= read -r entry; do
  name=${entry%%:*}
  value=${entry#*=}
  case "$entry" in
    *:FILEPATH=*) ;;
    *_DIR:PATH=*|*INCLUDE*:PATH=*) ;;
    *) continue ;;
  esac
  case "$value" in
    ""|*-NOTFOUND|"$build_abs"*|"$source_dir"/*) continue ;;
  esac
  [ -e "$value" ] || continue
  # A package configuration folder can be shared by several packages: its
  # configuration file names the one that provides the package.
  if [[ $name == *_DIR && -d $value ]]; then
    base=${name%_DIR}
    for config in "$value/${base}Config.cmake" "$value/${base,,}-config.cmake"; do
      if [ -f "$config" ]; then value=$config; break; fi
    done
  fi
  names+=("$name")
  paths+=("$value")
done < "$cache"

# One dpkg query for all of them (and for where their links lead).
declare -A owners_of=()
resolved=()
for value in "${paths[@]}"; do resolved+=("$(readlink -f "$value")"); done
while IFS= read -r line; do
  path=${line##*: }
  owners_of[$path]=${line%: *}
done < <(dpkg -S "${paths[@]}" "${resolved[@]}" 2>/dev/null || true)

failures=()
declare -A reported=()
for i in "${!paths[@]}"; do
  name=${names[$i]}
  value=${paths[$i]}
  owners=${owners_of[$value]:-${owners_of[${resolved[$i]}]:-}}
  if [ -z "$owners" ]; then
    failures+=("$name=$value comes from no Debian package")
    continue
  fi
  # "pkg1:amd64, pkg2": the path is fine when any owner is allowed.
  ok=0
  first=""
  IFS=',' read -ra owner_list <<< "$owners"
  for owner in "${owner_list[@]}"; do
    owner=${owner# }
    owner=${owner%%:*}
    [ -n "$first" ] || first=$owner
    if [ -n "${allowed[$owner]:-}" ]; then ok=1; break; fi
  done
  if [ $ok -eq 0 ] && [ -z "${reported[$first]:-}" ]; then
    reported[$first]=1
    failures+=("package $first (found as $name=$value) is neither in scripts/install-deps.sh nor pulled in by a package there")
  fi
done

if [ ${#failures[@]} -gt 0 ]; then
  printf 'check-packages: %s\n' "${failures[@]}" >&2
  echo "check-packages: a fresh machine would not have these; add the packages to scripts/install-deps.sh" >&2
  exit 1
fi
echo "check-packages: all ${#paths[@]} paths the build found come from listed packages"
