#!/usr/bin/env bash
# Installs what the build needs, cross-builds Purrnote and its tests, and runs every test
# under Wine. Usage: scripts/test.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

"$root/scripts/install-dependencies.sh"
"$root/scripts/configure.sh" "$build"
cmake --build "$build" --parallel "$(nproc)"

# Keep one Wine server alive for the whole run: every test executable then starts faster.
export WINEPREFIX="$build/wine-prefix"
cleanup() {
  WINEPREFIX="$build/wine-prefix" wineserver -k 2>/dev/null || true
  bash "$root/scripts/sound-server.sh" stop "$build/sound" || true
}
trap cleanup EXIT
cd "$build"
# Wine 8 now and then hangs a process at start or exit under parallel load (seen a few times
# in a hundred runs, never twice in a row); a test is run once more before it counts as failed.
ctest --output-on-failure --parallel 2 --repeat until-pass:2
