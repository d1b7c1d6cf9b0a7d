#!/usr/bin/env bash
# Builds the fuzzers with clang (AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for the given number of seconds (default 60).
#   scripts/fuzz.sh 3600      # an hour each
#   ZQM_FUZZ_BUILD=/some/folder scripts/fuzz.sh 60   # build and keep corpora there
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${ZQM_FUZZ_BUILD:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZQM_FUZZ=ON -DZQM_BUILD_GUI=OFF -DZQM_BUILD_TESTS=OFF -DZQM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

mkdir -p "$build/corpus/model_file" "$build/corpus/dds"
"$build/fuzz/make_fuzz_seeds" "$build/corpus/model_file"
# The kept regression inputs seed the model fuzzer too.
cp "$root"/tests/regression/*.zqm "$build/corpus/model_file/"

# DDS seeds: small valid textures that ImageMagick writes in each layout the
# texture loader takes (uncompressed RGB and RGBA, DXT1, DXT5), with and
# without mip chains, at even and uneven sizes. Made here, never committed.
for size in 1x1 5x3 8x8 13x7 16x4; do
  for kind in none:opaque none:alpha dxt1:opaque dxt5:alpha; do
    compression=${kind%%:*}
    if [ "${kind##*:}" = alpha ]; then
      source="gradient:rgba(255,0,0,1)-rgba(0,0,255,0.25)"
    else
      source="gradient:#ff0000-#00ff40"
    fi
    for mips in 0 full; do
      mipmaps=()
      [ "$mips" = 0 ] && mipmaps=(-define dds:mipmaps=0)
      convert -size "$size" "$source" -define dds:compression="$compression" "${mipmaps[@]}" \
        "$build/corpus/dds/seed-$size-$compression-${kind##*:}-mips$mips.dds"
    done
  done
done
# Grey seeds as astcenc writes them: 8-bit luminance, and luminance with alpha.
for size in 1x1 5x3 8x8; do
  convert -size "$size" gradient:black-white -colorspace Gray "$build/corpus/grey.png"
  convert -size "$size" gradient:black-white -colorspace Gray \( -size "$size" gradient:white-black \) \
    -alpha off -compose CopyOpacity -composite "$build/corpus/grey-alpha.png"
  astcenc -tl "$build/corpus/grey.png" "$build/corpus/dds/seed-$size-grey.dds" 4x4 -fast >/dev/null
  astcenc -tl "$build/corpus/grey-alpha.png" "$build/corpus/dds/seed-$size-grey-alpha.dds" 4x4 -fast >/dev/null
done
rm -f "$build/corpus/grey.png" "$build/corpus/grey-alpha.png"
"$build/fuzz/make_fuzz_seeds" --dds "$build/corpus/dds"
# The decoders' fuzzer starts from the same files.
mkdir -p "$build/corpus/dds_decoders"
cp "$build"/corpus/dds/seed-* "$build/corpus/dds_decoders/"
# Words of the DDS header for the mutator: magic, format codes, sizes, flags.
cat >"$build/dds.dict" <<'DICT'
"DDS "
"DXT1"
"DXT3"
"DXT5"
"DX10"
"\x7c\x00\x00\x00"
"\x20\x00\x00\x00"
"\x18\x00\x00\x00"
"\x40\x00\x00\x00"
"\x41\x00\x00\x00"
"\x04\x00\x00\x00"
"\x07\x10\x0a\x00"
"\x00\x00\x02\x00"
"\x01\x00\x02\x00"
"\xff\x00\x00\x00"
"\x00\xff\x00\x00"
"\x00\x00\x08\x00"
"\x00\x02\x00\x00"
"\x00\x00\x20\x00"
"\x00\x40\x00\x00"
"\xff\xff\xff\xff"
"\x00\xf8\x00\x00"
"\xe0\x07\x00\x00"
"\x1f\x00\x00\x00"
"\x00\x7c\x00\x00"
"\x00\x80\x00\x00"
"\x00\xf0\x00\x00"
"\x10\x00\x00\x00"
DICT

export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for target in model_file dds dds_decoders; do
  binary=$build/fuzz/fuzz_$target
  # A fuzzer that the build did not make is a failure, not a pass.
  if [ ! -x "$binary" ]; then
    echo "fuzz_$target was not built: $binary is missing" >&2
    exit 1
  fi
  echo "== fuzz_$target for ${seconds}s"
  mkdir -p "$build/artifacts"
  log=$build/fuzz_$target.log
  extra=()
  [ "$target" != model_file ] && extra=(-dict="$build/dds.dict")
  if ! "$binary" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 "${extra[@]}" \
      -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$build/corpus/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$target found a fault; the input is in $build/artifacts/" >&2
    exit 1
  fi
  grep -E 'stat::number_of_executed_units' "$log" | sed "s/^/fuzz_$target: /"
done
