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
native=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN{print b - a}')

start=$(date +%s.%N)
"$build/wine-exec.sh" "$build/bench/hash_benchmark.exe" "Z:${file//\//\\}"
ours=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN{print b - a}')

printf 'sha256sum: %.3f s\nhashFile (with Wine start): %.3f s\nratio hashFile / sha256sum: %.2f\n' \
  "$native" "$ours" "$(awk -v a="$ours" -v b="$native" 'BEGIN{print a / b}')"
