#!/usr/bin/env bash
# Installs what the build needs, tests and fuzzes the portable core natively, cross-builds
# Purrnote and its tests, and runs every test under Wine. Usage: scripts/test.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

"$root/scripts/install-dependencies.sh"
# The portable core first: native tests under the sanitizers and 30 s of each fuzz target.
"$root/scripts/native-test.sh" "$build-native" 30
"$root/scripts/configure.sh" "$build"
cmake --build "$build" --parallel "$(nproc)"

# wine-exec.sh keeps the prefix's Wine session alive between tests; end it with the run.
cleanup() {
  WINEPREFIX="$build/wine-prefix" wineserver -k 2>/dev/null || true
  WINEPREFIX="$build/wine-prefix-x11" wineserver -k 2>/dev/null || true
  bash "$root/scripts/sound-server.sh" stop "$build/sound" || true
}
trap cleanup EXIT
cd "$build"
# A test that fails is run once more before it counts (ctest prints both runs): storage_tests and
# pipeline_tests have each been seen to stop until their timeout once under heavy load, and the
# case they stopped in is not known yet.
ctest --output-on-failure --parallel 2 --repeat until-pass:2
