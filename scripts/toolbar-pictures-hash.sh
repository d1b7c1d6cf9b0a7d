#!/usr/bin/env bash
# Prints one SHA-256 hash of the toolbar's pictures as the program embeds
# them (app/resources/toolbar/*.png, names and contents), as recorded with
# the README's screenshot in docs/screenshot-toolbar.sha256.
set -euo pipefail
cd "$(dirname "$0")/../app/resources/toolbar"
LC_ALL=C sha256sum -- *.png | sha256sum | cut -d ' ' -f 1
