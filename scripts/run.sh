#!/usr/bin/env bash
# Installs what is missing, builds, and starts the viewer in the bundled
# sample's folder: its settings file names the texture folder there, and
# "Открыть" shows cottage.zqm at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the viewer's window on: run this from a desktop session." >&2
  exit 1
fi
cd "$root/samples"
exec "$root/build/app/ZQMViewer"
