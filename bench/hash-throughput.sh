#!/usr/bin/env bash
# Compares hashFile on a 1 GiB file with sha256sum on the same file.
# Usage: bench/hash-throughput.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
file=$(mktemp --tmpdir purrnote-hash-XXXXXX.bin)
trap 'rm -f "$file"' EXIT
head -c 1073741824 /dev/urandom >"$file"

start=$(date +%s.%N)
sha256sum "$file" >/dev/null
native=$(echo "$(date +%s.%N) - $start" | bc -l)

start=$(date +%s.%N)
"$build/wine-exec.sh" "$build/bench/hash_benchmark.exe" "$(winepath -w "$file" 2>/dev/null || echo "Z:${file//\//\\}")"
ours=$(echo "$(date +%s.%N) - $start" | bc -l)

printf 'sha256sum: %.3f s\nhashFile (with Wine start): %.3f s\nratio hashFile / sha256sum: %.2f\n' \
  "$native" "$ours" "$(echo "$ours / $native" | bc -l)"
