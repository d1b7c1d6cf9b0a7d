#!/usr/bin/env bash
# Regenerates the bundled sample in samples/ (the cottage model, its two
# textures and the settings file) with the project's own generator.
#   scripts/make-sample.sh [BUILD_FOLDER]     # default: build/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target make_sample -j "$(nproc)" >/dev/null
"$build/samples/generator/make_sample" "$root/samples"
ls -l "$root/samples" "$root/samples/textures"
