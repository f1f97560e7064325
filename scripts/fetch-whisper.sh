#!/usr/bin/env bash
# Fetches the speech-engine sources (whisper.cpp with ggml) from the npm package that
# carries them into third_party/downloads, SHA-256 checked.
set -euo pipefail
exec "$(dirname "$0")/fetch-npm-package.sh" nodejs-whisper 0.3.1 \
  92041caf2b26c74b7f489fedf37bd093f216eebd61df512045ec2d19d0531d37 cpp/whisper.cpp/CMakeLists.txt
