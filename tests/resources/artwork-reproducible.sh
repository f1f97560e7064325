#!/usr/bin/env bash
# The committed artwork is what scripts/make-artwork.py makes: regenerate it and compare bytes.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$source_dir/scripts/make-artwork.py" "$work"
status=0
for made in "$work"/*; do
  name=$(basename "$made")
  if ! cmp -s "$made" "$source_dir/resources/$name"; then
    echo "resources/$name differs from a fresh scripts/make-artwork.py run" >&2
    status=1
  fi
done
count=$(find "$work" -type f | wc -l)
if [ "$count" -ne 10 ]; then
  echo "expected 10 generated files, got $count" >&2
  status=1
fi
exit $status
