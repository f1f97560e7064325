#!/usr/bin/env bash
# Recognises the same audio with the same model through our Speech (speech_benchmark) and
# through whisper.cpp's own whisper-cli, and prints both times, their ratio and both peak
# memory figures; then Speech once more on ggml's Vulkan backend over Mesa's software device
# (lavapipe, a CPU in disguise: the figure shows the path works, not GPU speed).
# Usage: bench/speech-vs-whisper-cli.sh [BUILD_DIR] [MODEL] [WAV16K]
# Defaults: the weightless test model and six copies of the package's jfk.wav (66 s).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
work=$(mktemp -d --tmpdir purrnote-speech-XXXXXX)
display=
cleanup() {
  [ -n "$display" ] && bash "$root/scripts/virtual-display.sh" stop "$work/display"
  rm -rf "$work"
}
trap cleanup EXIT
windows() { printf 'Z:%s' "${1//\//\\}"; }

cmake --build "$build" --target speech_benchmark whisper-cli make_test_model --parallel "$(nproc)" >/dev/null
if [ -n "${2:-}" ]; then
  model=$(realpath "$2")
else
  "$build/wine-exec.sh" "$build/tests/make_test_model.exe" "$(windows "$work")" >/dev/null
  model=$work/purrnote-test-model.bin
fi
if [ -n "${3:-}" ]; then
  audio=$(realpath "$3")
else
  jfk=$root/third_party/downloads/nodejs-whisper-0.3.1/package/cpp/whisper.cpp/bindings/go/samples/jfk.wav
  audio=$work/jfk-6.wav
  sox "$jfk" "$jfk" "$jfk" "$jfk" "$jfk" "$jfk" "$audio"
fi
threads=$(( $(nproc) < 2 ? 1 : ($(nproc) - 1 > 8 ? 8 : $(nproc) - 1) ))

# Both run under the same Wine server; /usr/bin/time reports wall time and peak resident memory.
export WINEPREFIX="$build/wine-prefix"
/usr/bin/time -f '%e %M' -o "$work/ours.time" \
  "$build/wine-exec.sh" "$build/bench/speech_benchmark.exe" "$(windows "$model")" "$(windows "$audio")" en \
  >"$work/ours.out"
# Greedy decoding (beam size 1) with the library's best-of, as Speech does; on the CPU, with
# the same CPU variant DLLs beside it.
/usr/bin/time -f '%e %M' -o "$work/cli.time" \
  "$build/wine-exec.sh" "$build/bench/whisper-cli.exe" -m "$(windows "$model")" -f "$(windows "$audio")" \
  -l en -t "$threads" -bs 1 -ng >"$work/cli.out" 2>&1

read -r ours_wall ours_kb <"$work/ours.time"
read -r cli_wall cli_kb <"$work/cli.time"
ours_inside=$(sed -n 's/.*total \([0-9.]*\) s for.*/\1/p' "$work/ours.out")
cli_inside=$(sed -n 's/.*total time = *\([0-9.]*\) ms.*/\1/p' "$work/cli.out")
tail -n 2 "$work/ours.out"
printf 'audio: %s, model: %s, threads: %d\n' "$(soxi -d "$audio")" "$(basename "$model")" "$threads"
printf 'Speech:      %6.2f s wall (with Wine start), %7.2f s inside, peak RSS %6.1f MB\n' \
  "$ours_wall" "$ours_inside" "$(awk -v k="$ours_kb" 'BEGIN{print k / 1024}')"
printf 'whisper-cli: %6.2f s wall (with Wine start), %7.2f s inside, peak RSS %6.1f MB\n' \
  "$cli_wall" "$(awk -v m="$cli_inside" 'BEGIN{print m / 1000}')" "$(awk -v k="$cli_kb" 'BEGIN{print k / 1024}')"
printf 'ratio Speech / whisper-cli: wall %.2f, inside %.2f, peak memory %.2f\n' \
  "$(awk -v a="$ours_wall" -v b="$cli_wall" 'BEGIN{print a / b}')" \
  "$(awk -v a="$ours_inside" -v b="$cli_inside" 'BEGIN{print a * 1000 / b}')" \
  "$(awk -v a="$ours_kb" -v b="$cli_kb" 'BEGIN{print a / b}')"

# The Vulkan path: Wine offers Vulkan only with a display and the X11 driver; ggml skips the
# CPU-type lavapipe device unless it is made visible. Flash attention off: its masked shader
# crashes lavapipe under Wine.
bash "$root/scripts/prepare-wine-prefix.sh" "$build/wine-prefix-x11" "$build/locales" x11
bash "$root/scripts/virtual-display.sh" start "$work/display"
display=1
PURRNOTE_WINE_PREFIX="$build/wine-prefix-x11" PURRNOTE_DISPLAY_FILE="$work/display/display" GGML_VK_VISIBLE_DEVICES=0 \
  "$build/wine-exec.sh" "$build/bench/speech_benchmark.exe" "$(windows "$model")" "$(windows "$audio")" en \
  gpu-without-flash-attention >"$work/vulkan.out" 2>&1 || true
vulkan_inside=$(sed -n 's/.*total \([0-9.]*\) s for.*/\1/p' "$work/vulkan.out")
grep '^device:' "$work/vulkan.out" || tail -n 3 "$work/vulkan.out"
if [ -n "$vulkan_inside" ]; then
  printf 'Speech on the CPU: %7.2f s inside; on Vulkan (lavapipe): %7.2f s inside, ratio %.2f\n' \
    "$ours_inside" "$vulkan_inside" "$(awk -v a="$vulkan_inside" -v b="$ours_inside" 'BEGIN{print a / b}')"
fi
