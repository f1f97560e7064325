#!/usr/bin/env bash
# Builds the portable core with the host's clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs its tests natively, then runs each fuzz target for a fixed
# time from its committed seed corpus, as many at once as there are processors.
# Usage: scripts/native-test.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-native}
seconds=${2:-30}
CC=clang CXX=clang++ cmake -S "$root/native" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
"$build/core_tests" --gtest_brief=1
# One fuzz target per processor at a time: each is single-threaded.
fuzz() {
  local target=$1 found="$build/corpus-$1"
  # New inputs the fuzzer finds go to a scratch folder; the committed seeds stay as they are.
  mkdir -p "$found"
  "$build/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/$target-" "$found" "$root/fuzz/corpus/$target" 2>"$build/$target.log" || {
    tail -n 60 "$build/$target.log"
    echo "Fuzz target $target failed; the input is in $build/$target-*" >&2
    return 1
  }
  echo "$target: $(tail -n 1 "$build/$target.log")"
}
export -f fuzz
export root build seconds
printf '%s\n' wav_layout result_json recording_names arguments export_writers | xargs -P "$(nproc)" -I{} bash -c 'fuzz {}'
