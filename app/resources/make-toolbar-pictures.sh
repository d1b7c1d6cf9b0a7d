#!/usr/bin/env bash
# Renders the toolbar's pictures, toolbar/<name>.svg, to PNG at the button
# size of 16 by 15 pixels and at twice and three times that for scaled
# screens. Run it after changing an SVG and commit the PNGs with it; the
# build embeds them. Then run scripts/update-screenshot.sh: the README's
# screenshot shows the toolbar (see README.md here).
set -euo pipefail
cd "$(dirname "$0")/toolbar"
for svg in *.svg; do
  name=${svg%.svg}
  for scale in 1 2 3; do
    rsvg-convert --width $((16 * scale)) --height $((15 * scale)) \
                 --output "$name-$((16 * scale))x$((15 * scale)).png" "$svg"
  done
done
