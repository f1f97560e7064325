#!/usr/bin/env bash
# Configures a Windows cross-build of Purrnote in BUILD_DIR (default: build); further arguments
# go to CMake (e.g. -DPURRNOTE_ALL_CPU_VARIANTS=ON for a release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift $(($# > 0 ? 1 : 0))
# Ninja: it starts a target's compiles before the libraries it links are done and spends no
# time walking recursive makefiles, which is about a tenth of a two-core build.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$build/CMakeCache.txt"; then
  # A folder made with another generator keeps its Wine prefixes, not its caches (nor those of
  # the host tools that third-party projects build inside it).
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  find "$build/third_party" -type d -name '*-prefix' -prune -exec rm -rf {} + 2>/dev/null || true
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
