#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite under
# a private X server, the Windows build's tests under Wine, the display-less
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# short run of each fuzzer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/install-deps.sh"

echo "== build"
"$root/scripts/build.sh" "$root/build"

echo "== tests"
(cd "$root/build" &&
  "$root/scripts/with-xvfb.sh" ctest --output-on-failure -j "$jobs" -LE gui &&
  "$root/scripts/with-xvfb.sh" ctest --output-on-failure -L gui)

echo "== the Windows build, and its tests under Wine"
"$root/scripts/build-windows.sh" "$root/build-windows"
(cd "$root/build-windows/cmake" &&
  "$root/scripts/with-xvfb.sh" ctest --output-on-failure -j "$jobs" -LE gui &&
  "$root/scripts/with-xvfb.sh" ctest --output-on-failure -L gui)

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DZQM_SANITIZE=ON \
  -DZQM_BUILD_GUI=OFF -DZQM_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
# Leaks are checked where no GL driver runs; the driver keeps a few small
# allocations of its own until the process ends.
(cd "$root/build-asan" &&
  ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs" -L 'model|export|settings' &&
  ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs" -L 'render|tool')

echo "== fuzzers"
"$root/scripts/fuzz.sh" "${ZQM_FUZZ_SECONDS:-20}"
