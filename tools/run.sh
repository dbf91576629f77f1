#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Velmor, writes a sample plug-in library into the user's data folder the
# first time, and starts Velmor on it. The sample stands for a Mac's plug-in folders; nothing outside it is touched.
#
#   bash tools/run.sh            (with a desktop)
#   xvfb-run -a bash tools/run.sh   (without one)
set -euo pipefail
cd "$(dirname "$0")/.."

extra=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # Installed so that the command shown below works.
  extra=(xvfb xauth)
fi
tools/install-deps.sh "${extra[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)" --target velmor velmor-sample-library

sample="${XDG_DATA_HOME:-$HOME/.local/share}/Velmor/sample"
if [ ! -d "$sample/root" ]; then
  # Written beside its place and moved in whole, so an interrupted run never leaves half a library.
  rm -rf "$sample.partial"
  build/tools/velmor-sample-library "$sample.partial/root" "$sample.partial/home" 300
  mkdir -p "$(dirname "$sample")"
  mv "$sample.partial" "$sample"
fi
echo "Sample plug-in library: $sample"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "There is no display to show Velmor on. Run it on a virtual one instead:" >&2
  echo "  xvfb-run -a bash tools/run.sh" >&2
  exit 1
fi

# The sample's folders stand for "/" and the home folder; the sample keeps its own settings file, so trying it
# leaves the user's own Velmor settings alone. HOME itself stays the session's.
export VELMOR_ROOT="$sample/root" VELMOR_HOME="$sample/home" VELMOR_DEFAULTS="$sample/defaults.json"
exec build/src/velmor "$@"
