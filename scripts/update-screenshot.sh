#!/usr/bin/env bash
# Takes the README's screenshot afresh: runs the screenshot test under a
# private X server (it opens the bundled sample in the viewer through the
# File menu) and copies the picture it saved to docs/screenshot.png, with the
# hash of the toolbar's pictures it shows in docs/screenshot-toolbar.sha256.
# Run it whenever the toolbar's pictures (app/resources/toolbar/) change.
#   scripts/update-screenshot.sh [BUILD_FOLDER]     # default: build/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target test_screenshot -j "$(nproc)" >/dev/null
(cd "$build" && "$root/scripts/with-xvfb.sh" ctest --output-on-failure -R '^Screenshot\.')
cp "$build/tests/gui/screenshot.png" "$root/docs/screenshot.png"
# The toolbar's pictures the screenshot shows, recorded so that a test
# tells when they change and the screenshot is out of date.
"$root/scripts/toolbar-pictures-hash.sh" > "$root/docs/screenshot-toolbar.sha256"
echo "docs/screenshot.png updated"
