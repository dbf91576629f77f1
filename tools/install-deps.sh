#!/usr/bin/env bash
# Installs the Debian 12 packages Velmor builds with, when any is missing. Needs root (or sudo) only then.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libplist-dev libgtest-dev libgmock-dev libbenchmark-dev)
# The interface's symbols come from the Adwaita icon theme, whose glyphs are SVG files Qt reads through libqt6svg6.
packages+=(adwaita-icon-theme libqt6svg6)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
