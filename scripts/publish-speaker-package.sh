#!/usr/bin/env bash
# Builds the speaker package with make-speaker-package.sh and writes it into OUT under the path
# the program downloads it from on the update server: OUT/v1/speakers/NAME.purrnotespeakers, where
# NAME is the SHA-256 of the four parts' digests (64-digit texts) in table order.
# Usage: scripts/publish-speaker-package.sh OUT SEGMENTATION_MODEL EMBEDDING_MODEL [LIBRARIES_DIR [TABLE]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 3 ] || [ $# -gt 5 ]; then
  sed -n '2,5p' "$0" >&2
  exit 2
fi
out=$1
table=${5:-$root/speakers/speaker-package.table}
name=$(grep -v '^#' "$table" | grep -v '^[[:space:]]*$' | cut -d' ' -f3 | tr -d '\n' | sha256sum | cut -d' ' -f1)
mkdir -p "$out/v1/speakers"
"$root/scripts/make-speaker-package.sh" "$out/v1/speakers/$name.purrnotespeakers" "$2" "$3" \
  ${4:+"$4"} ${5:+"$5"}
