#!/usr/bin/env bash
# Starts or stops a private virtual X display (Xvfb) for tests that need one, such as Wine's
# Vulkan. The display number, chosen by Xvfb among the free ones, is written to DIR/display;
# wine-exec.sh reads it through PURRNOTE_DISPLAY_FILE.
# Usage: virtual-display.sh start|stop DIR
set -euo pipefail
action=$1 dir=$2

if [ -f "$dir/pid" ]; then
  kill "$(cat "$dir/pid")" 2>/dev/null || true
  rm -f "$dir/pid" "$dir/display"
fi
[ "$action" = stop ] && exit 0

mkdir -p "$dir"
rm -f "$dir/display.fifo"
mkfifo "$dir/display.fifo"
# Detached from ctest's pipes, so that the setup step ends while the display keeps running.
setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display.fifo" </dev/null >/dev/null 2>&1 &
echo $! >"$dir/pid"
read -r -t 30 number <"$dir/display.fifo"
rm -f "$dir/display.fifo"
echo "$number" >"$dir/display"
