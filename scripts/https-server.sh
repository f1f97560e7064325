#!/usr/bin/env bash
# Starts or stops the local HTTPS server of the model download tests: a test CA made for this
# run is trusted through the host's CA bundle (which Wine reads at each process start) while
# the server runs, and removed again when it stops. The port is written to DIR/port.
# Usage: https-server.sh start|stop DIR
set -euo pipefail
action=$1 dir=$2
root=$(cd "$(dirname "$0")/.." && pwd)
# One name per build folder, so that several build folders can run at once.
name="purrnote-test-$(printf '%s' "$(cd "$(dirname "$dir")" && pwd)" | sha256sum | cut -c1-12).crt"
anchor=/usr/local/share/ca-certificates/$name
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi

stop() {
  if [ -f "$dir/pid" ]; then
    kill "$(cat "$dir/pid")" 2>/dev/null || true
    rm -f "$dir/pid"
  fi
  if [ -f "$anchor" ]; then
    $sudo rm -f "$anchor"
    $sudo update-ca-certificates >/dev/null 2>&1
  fi
}

stop
[ "$action" = stop ] && exit 0

mkdir -p "$dir/files"
chmod 700 "$dir"
rm -f "$dir/port"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Purrnote Test CA" \
  -keyout "$dir/ca.key" -out "$dir/ca.crt" >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
  -keyout "$dir/server.key" -out "$dir/server.csr" >/dev/null 2>&1
# Wine matches the host name against DNS names only.
printf 'subjectAltName=DNS:127.0.0.1,IP:127.0.0.1\n' >"$dir/server.ext"
openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial \
  -days 2 -extfile "$dir/server.ext" -out "$dir/server.crt" >/dev/null 2>&1
$sudo cp "$dir/ca.crt" "$anchor"
$sudo update-ca-certificates >/dev/null 2>&1

setsid python3 "$root/tests/support/model_server.py" "$dir" "$dir/server.crt" "$dir/server.key" \
  </dev/null >"$dir/server.log" 2>&1 &
echo $! >"$dir/pid"
for _ in $(seq 100); do
  [ -f "$dir/port" ] && exit 0
  sleep 0.1
done
echo "the test HTTPS server did not start" >&2
exit 1
