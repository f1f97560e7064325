#!/usr/bin/env bash
# Pictures the transcript window's export dialog in the light, dark violet and dark blue themes at 96
# and 144 DPI, on a private virtual display in a private X11 Wine prefix, for a person to look at.
# usage: picture-export-choices.sh BUILD_DIR PICTURE_EXE OUT_DIR
set -euo pipefail
build=$1 program=$2 out=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
mkdir -p "$out"
prefix="$out/prefix"
bash "$root/scripts/prepare-wine-prefix.sh" "$prefix" "$build/locales" x11
bash "$root/scripts/virtual-display.sh" start "$out/display"
trap 'bash "$root/scripts/virtual-display.sh" stop "$out/display"; WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true' EXIT
display=":$(cat "$out/display/display")"
for dpi in 96 144; do
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n' "$dpi" >"$out/dpi.reg"
  WINEPREFIX="$prefix" WINEDEBUG=-all wine regedit /S "$out/dpi.reg"
  WINEPREFIX="$prefix" wineserver -w
  for theme in 1 2 3; do
    PURRNOTE_WINE_PREFIX="$prefix" DISPLAY="$display" "$build/wine-exec.sh" "$program" "$theme" 6 >"$out/choices-$theme-$dpi.txt" &
    runner=$!
    sleep 7
    import -display "$display" -window root "$out/export-choices-theme$theme-$dpi.png"
    wait "$runner"
  done
done
cat "$out/choices-1-96.txt"
echo "pictures: $out/export-choices-theme{1,2,3}-{96,144}.png"
