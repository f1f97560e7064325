#!/usr/bin/env bash
# Configures a Windows cross-build of Purrnote in BUILD_DIR (default: build); further arguments
# go to CMake (e.g. -DPURRNOTE_ALL_CPU_VARIANTS=ON for a release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift $(($# > 0 ? 1 : 0))
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
