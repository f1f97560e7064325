#!/usr/bin/env bash
# Installs what the build needs, tests and fuzzes the portable core natively, cross-builds
# Purrnote and its tests, and runs every test under Wine, printing how long each stage took.
# Usage: scripts/test.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
# Work trees of one machine share the compiler cache when their paths differ only above this.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$root")}
# It caches sources that use the build's precompiled headers, and on a miss learns a source's
# headers from the compiler instead of running the preprocessor a second time.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
export CCACHE_DEPEND=${CCACHE_DEPEND:-true}

started=$SECONDS
stages=()
stage() {
  local name=$1 begun=$SECONDS
  shift
  echo "== $name"
  "$@"
  stages+=("$(printf '%-28s %4d s' "$name" $((SECONDS - begun)))")
  echo "== $name: $((SECONDS - begun)) s"
}
report() {
  echo "== stage times"
  printf '%s\n' "${stages[@]}"
  echo "== total: $((SECONDS - started)) s"
}

# wine-exec.sh keeps the prefix's Wine session alive between tests; end it with the run.
cleanup() {
  report
  WINEPREFIX="$build/wine-prefix" wineserver -k 2>/dev/null || true
  WINEPREFIX="$build/wine-prefix-x11" wineserver -k 2>/dev/null || true
  bash "$root/scripts/sound-server.sh" stop "$build/sound" 2>/dev/null || true
}
trap cleanup EXIT

stage "install dependencies" "$root/scripts/install-dependencies.sh"
# The portable core first: native tests under the sanitizers and 30 s of each fuzz target.
stage "native tests and fuzzing" "$root/scripts/native-test.sh" "$build-native" 30
stage "configure" "$root/scripts/configure.sh" "$build"
stage "cross build" cmake --build "$build" --parallel "$(nproc)"
cd "$build"
stage "tests under Wine" ctest --output-on-failure --parallel 2
