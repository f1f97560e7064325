#!/usr/bin/env bash
# Compares hashFile on a 1 GiB file with sha256sum on the same file.
# Usage: bench/hash-throughput.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
file=$(mktemp --tmpdir purrnote-hash-XXXXXX.bin)
trap 'rm -f "$file"' EXIT
head -c 1073741824 /dev/urandom >"$file"

start=$(date +%s.%N)
expected=$(sha256sum "$file" | cut -d' ' -f1)
native=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN{print b - a}')

output=$("$build/wine-exec.sh" "$build/bench/hash_benchmark.exe" "Z:${file//\//\\}" | tr -d '\r')
digest=$(head -n1 <<<"$output")
ours=$(sed -n 's/^hashFile: \([0-9.]*\) s.*/\1/p' <<<"$output")
[ "$digest" = "$expected" ] || { echo "digest mismatch: $digest vs $expected" >&2; exit 1; }

printf 'sha256sum: %.3f s (%.1f MB/s)\nhashFile:  %.3f s (%.1f MB/s, Wine start excluded)\nratio hashFile / sha256sum: %.2f\n' \
  "$native" "$(awk -v t="$native" 'BEGIN{print 1073.741824 / t}')" \
  "$ours" "$(awk -v t="$ours" 'BEGIN{print 1073.741824 / t}')" \
  "$(awk -v a="$ours" -v b="$native" 'BEGIN{print a / b}')"
