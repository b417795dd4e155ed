#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-charts-dev qt6-httpserver-dev qt6-websockets-dev
  qcoro-qt6-dev
  qt6-image-formats-plugins  # WebP map tiles
  libsqlite3-dev sqlite3 libserialport-dev libssl-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgl-dev libegl-dev libglu1-mesa-dev libqt6opengl6-dev fonts-dejavu-core
  qt6-l10n-tools qt6-tools-dev qt6-tools-dev-tools
  qt6-translations-l10n  # Qt's own dialogs and views in Swedish
  libgeographiclib-dev
  libx11-dev libxcb1-dev libxcb-keysyms1-dev
  xvfb xdotool x11-utils x11-apps  # x11-apps: xwd, to take a picture of a virtual screen
  at-spi2-core dbus python3-pyatspi  # the end-to-end scenario drives the program through the accessibility bus
  pkexec
  systemd  # systemd-analyze verify checks the GPS mirror's installed unit (runs without systemd as the init)
)
packages+=(python3)  # generates the local database's table code at build time

# `install-deps.sh --list` prints the list (scripts/check-packages.sh reads it).
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: run as root (or install the packages above yourself)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
