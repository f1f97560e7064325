#!/usr/bin/env bash
# Builds Purrnote as it ships, in BUILD_DIR (default: build-release): every ggml CPU variant,
# no tests. Development and test builds make only the variants the tests exercise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
"$root/scripts/install-dependencies.sh"
"$root/scripts/configure.sh" "$build" -DPURRNOTE_ALL_CPU_VARIANTS=ON -DBUILD_TESTING=OFF
cmake --build "$build" --parallel "$(nproc)" --target Purrnote
