#!/usr/bin/env bash
# Builds the fuzzers with clang (AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for the given number of seconds (default 60).
#   scripts/fuzz.sh 3600      # an hour each
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZQM_FUZZ=ON -DZQM_BUILD_GUI=OFF -DZQM_BUILD_TESTS=OFF -DZQM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

mkdir -p "$build/corpus/model_file" "$build/corpus/dds"
"$build/fuzz/make_fuzz_seeds" "$build/corpus/model_file"
cp -n "$root"/fuzz/dds-seeds/*.dds "$build/corpus/dds/" 2>/dev/null || true

export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for target in model_file dds; do
  binary=$build/fuzz/fuzz_$target
  [ -x "$binary" ] || continue
  echo "== fuzz_$target for ${seconds}s"
  mkdir -p "$build/artifacts"
  log=$build/fuzz_$target.log
  if ! "$binary" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 \
      -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$build/corpus/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$target found a fault; the input is in $build/artifacts/" >&2
    exit 1
  fi
  grep -E 'stat::number_of_executed_units' "$log" | sed "s/^/fuzz_$target: /"
done
