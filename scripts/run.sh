#!/usr/bin/env bash
# Installs what is missing, builds the viewer and zqmtool, and starts the
# viewer in the bundled sample's folder: its settings file names the texture
# folder there, and "Открыть" shows cottage.zqm at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
# Only the two programs: the tests and benchmarks are test.sh's.
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target ZQMViewer zqmtool

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the viewer's window on: run this from a desktop session." >&2
  exit 1
fi
cd "$root/samples"
exec "$root/build/app/ZQMViewer"
