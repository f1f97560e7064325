#!/usr/bin/env bash
# Builds the portable core with the host's clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs its tests natively, then runs each fuzz target for a fixed
# time from its committed seed corpus. Usage: scripts/native-test.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-native}
seconds=${2:-30}
CC=clang CXX=clang++ cmake -S "$root/native" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
"$build/core_tests" --gtest_brief=1
for target in wav_layout result_json recording_names arguments; do
  # New inputs the fuzzer finds go to a scratch folder; the committed seeds stay as they are.
  found="$build/corpus-$target"
  mkdir -p "$found"
  "$build/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/$target-" "$found" "$root/fuzz/corpus/$target" 2>"$build/$target.log" || {
    tail -n 60 "$build/$target.log"
    echo "Fuzz target $target failed; the input is in $build/$target-*" >&2
    exit 1
  }
  tail -n 1 "$build/$target.log"
done
