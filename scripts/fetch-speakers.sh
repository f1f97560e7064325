#!/usr/bin/env bash
# Fetches the speaker engine libraries (sherpa-onnx with ONNX Runtime for 64-bit Windows) from
# the npm package that carries them into third_party/downloads, checked by the archive's SHA-256.
set -euo pipefail
exec "$(dirname "$0")/fetch-npm-package.sh" sherpa-onnx-win-x64 2.0.3 \
  a965ef89c99381d99e0ae45e94021df6e2bd4db47f5cf97914dbde2507f32191 sherpa-onnx-c-api.dll
