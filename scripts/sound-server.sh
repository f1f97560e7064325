#!/usr/bin/env bash
# Starts or stops a private PulseAudio server with null devices for the audio tests: a speaker
# sink ("CI-Speakers"), a sink that feeds the microphone ("CI-MicFeed") and a microphone
# ("CI-Microphone") made from that sink's monitor. Wine processes reach it through
# PULSE_SERVER=unix:DIR/pulse.sock and XDG_RUNTIME_DIR=DIR.
# Usage: sound-server.sh start|stop DIR
set -euo pipefail
action=$1 dir=$2
pids="$dir/pids"

stop() {
  if [ -f "$pids" ]; then
    while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$pids"
    rm -f "$pids"
  fi
}

stop
[ "$action" = stop ] && exit 0

mkdir -p "$dir"
chmod 700 "$dir"
rm -f "$dir/pulse.sock"
cat >"$dir/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/pulse.sock
load-module module-null-sink sink_name=spk rate=48000 channels=2 sink_properties=device.description=CI-Speakers
load-module module-null-sink sink_name=micfeed rate=48000 channels=1 sink_properties=device.description=CI-MicFeed
load-module module-remap-source master=micfeed.monitor source_name=mic channels=1 source_properties=device.description=CI-Microphone
load-module module-combine-sink sink_name=both slaves=spk,micfeed sink_properties=device.description=CI-Both
set-default-sink spk
set-default-source mic
EOF
export XDG_RUNTIME_DIR="$dir" PULSE_SERVER="unix:$dir/pulse.sock" HOME="$dir"
# Detached from ctest's pipes, so that the setup step ends while the server keeps running.
setsid pulseaudio -n -F "$dir/server.pa" --daemonize=no --use-pid-file=no --system=no \
  --exit-idle-time=-1 --disallow-exit=yes --realtime=no --high-priority=no \
  --log-target=file:"$dir/pulse.log" </dev/null >/dev/null 2>&1 &
echo $! >"$pids"
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null

# Null sinks work in 2-second blocks until a stream asks for low latency; these keepers ask.
for source in spk.monitor micfeed.monitor; do
  setsid parec -d "$source" --latency-msec=10 --raw </dev/null >/dev/null 2>&1 &
  echo $! >>"$pids"
done
sleep 2.5
