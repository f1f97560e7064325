#!/usr/bin/env bash
# The speaker package of the driver tests, made by the publisher's script: the engine libraries
# and the tone models in FOLDER, with a table of their own sizes and digests (FOLDER/speaker-table.txt,
# which the test configuration also reads) instead of the published one. The release's way of
# publishing it writes the same package into FOLDER/published, under the path the program
# downloads it from.
# Usage: make_test_speaker_package.sh FOLDER PUBLISHER_SCRIPT RELEASE_SCRIPT
set -euo pipefail
folder=$1
publisher=$2
release=$3
sources=("$folder/onnxruntime.dll" "$folder/sherpa-onnx-c-api.dll" "$folder/segmentation.onnx" "$folder/embedding.onnx")
names=(onnxruntime.dll sherpa-onnx-c-api.dll model.int8.onnx 3dspeaker.onnx)
table=$folder/speaker-table.txt
: >"$table.partial"
for i in 0 1 2 3; do
  echo "${names[$i]} $(stat -c %s "${sources[$i]}") $(sha256sum "${sources[$i]}" | cut -d' ' -f1)" >>"$table.partial"
done
mv "$table.partial" "$table"
"$publisher" "$folder/tones.purrnotespeakers" "${sources[2]}" "${sources[3]}" "$folder" "$table"
rm -rf "$folder/published"
"$release" "$folder/published" "${sources[2]}" "${sources[3]}" "$folder" "$table"
