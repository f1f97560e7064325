#!/usr/bin/env bash
# Builds a speaker package (*.purrnotespeakers): the four parts of the package table
# concatenated in table order, with no header. Every part is checked against the table first,
# so a package that the program would refuse is never made.
# Usage: scripts/make-speaker-package.sh OUTPUT SEGMENTATION_MODEL EMBEDDING_MODEL [LIBRARIES_DIR [TABLE]]
# LIBRARIES_DIR holds onnxruntime.dll and sherpa-onnx-c-api.dll (default: the npm package that
# scripts/fetch-speakers.sh unpacks); TABLE defaults to speakers/speaker-package.table.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 3 ] || [ $# -gt 5 ]; then
  sed -n '2,8p' "$0" >&2
  exit 2
fi
output=$1
segmentation=$2
embedding=$3
libraries=${4:-$root/third_party/downloads/sherpa-onnx-win-x64-2.0.3/package}
table=${5:-$root/speakers/speaker-package.table}

mapfile -t rows < <(grep -v '^#' "$table" | grep -v '^[[:space:]]*$')
if [ ${#rows[@]} -ne 4 ]; then
  echo "make-speaker-package: $table must list four parts" >&2
  exit 1
fi
sources=("$libraries/$(cut -d' ' -f1 <<<"${rows[0]}")" "$libraries/$(cut -d' ' -f1 <<<"${rows[1]}")" \
  "$segmentation" "$embedding")

for i in 0 1 2 3; do
  read -r name size digest <<<"${rows[$i]}"
  file=${sources[$i]}
  if [ ! -f "$file" ]; then
    echo "make-speaker-package: $name: $file is missing" >&2
    exit 1
  fi
  actual_size=$(stat -c %s "$file")
  actual_digest=$(sha256sum "$file" | cut -d' ' -f1)
  if [ "$actual_size" != "$size" ] || [ "$actual_digest" != "$digest" ]; then
    echo "make-speaker-package: $name: $file has $actual_size bytes and SHA-256 $actual_digest," \
      "the table says $size and $digest" >&2
    exit 1
  fi
done

# Written beside the output and renamed into place, so a failed run leaves no partial package.
partial=$(mktemp "$(dirname "$output")/.purrnotespeakers-XXXXXX")
trap 'rm -f "$partial"' EXIT
cat "${sources[@]}" >"$partial"
mv "$partial" "$output"
trap - EXIT
echo "make-speaker-package: $output ($(stat -c %s "$output") bytes)"
