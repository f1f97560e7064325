#!/usr/bin/env bash
# Builds Purrnote and starts it under Wine in its own prefix (build/wine-run).
# Arguments are passed to Purrnote.exe. Without a display, a virtual one (Xvfb) is started.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build

"$root/scripts/install-dependencies.sh"
"$root/scripts/configure.sh" "$build"
cmake --build "$build" --parallel "$(nproc)" --target Purrnote

prefix="$build/wine-run"
bash "$root/scripts/prepare-wine-prefix.sh" "$prefix" "$build/locales" x11
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :77 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  export DISPLAY=:77
  sleep 1
fi
PURRNOTE_WINE_PREFIX="$prefix" "$build/wine-exec.sh" "$build/app/Purrnote.exe" "$@"
