#!/usr/bin/env bash
# Renders the program's icon, zqmviewer.svg, to the PNG sizes that the
# window, the About box and the desktop's icon theme use. Run it after
# changing the SVG and commit the PNGs with it; the build embeds them.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48; do
  # Drawn large and scaled down, so the small sizes are smoothed.
  convert -background none -density 768 zqmviewer.svg \
          -resize "${size}x${size}" -strip "PNG32:zqmviewer-${size}.png"
done
