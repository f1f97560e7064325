#!/usr/bin/env bash
# scripts/release.sh refuses bad arguments before it builds or writes anything: it runs here in a
# copy of the tree whose dependency installer only notes that it was reached, and every refusal
# must leave OUT byte for byte as it was.
set -euo pipefail
unset PURRNOTE_SEGMENTATION_MODEL PURRNOTE_EMBEDDING_MODEL
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/tree/resources"
cp "$source_dir/scripts/release.sh" "$work/tree/scripts/"
cp "$source_dir/resources/version.txt" "$work/tree/resources/"
cat >"$work/tree/scripts/install-dependencies.sh" <<'SH'
#!/usr/bin/env bash
touch "$(dirname "$0")/../reached-the-build"
exit 1
SH
chmod +x "$work/tree/scripts/install-dependencies.sh"
echo publisher >"$work/publisher.key"
echo manifest >"$work/manifest.key"
echo model >"$work/model.onnx"

# An earlier release in OUT: a manifest of sequence 5 and its package.
out=$work/out
mkdir "$out"
payload=$(printf '{"sequence":5,"targets":[]}' | base64 -w0)
printf '{"payload":"%s","signature":"x"}' "$payload" >"$out/manifest.json"
echo earlier >"$out/Purrnote-0.7.0-windows-x64.purrnoteupdate"
# Every entry with its size and time, and the files' bytes; `files` leaves out the folders.
listing() { (cd "$out" && find . -printf '%p %s %T@\n' | sort && cat ./*); }
files() { (cd "$out" && find . -type f -printf '%p %s %T@\n' | sort && cat ./*); }
before=$(listing)
before_files=$(files)

status=0
# release ARGUMENTS...: expects a refusal with exit code 2 that names `expected`, within seconds,
# before the build, with OUT unchanged.
refused() {
  local expected=$1
  shift
  local code=0 started=$SECONDS
  bash "$work/tree/scripts/release.sh" "$@" 2>"$work/error" >/dev/null || code=$?
  local problem=""
  [ "$code" -eq 2 ] || problem="exit code $code"
  grep -q -- "$expected" "$work/error" || problem="$problem; no \"$expected\" in: $(cat "$work/error")"
  [ ! -e "$work/tree/reached-the-build" ] || problem="$problem; it went on to the build"
  [ "$(listing)" = "$before" ] || problem="$problem; OUT changed"
  [ $((SECONDS - started)) -lt 10 ] || problem="$problem; it took $((SECONDS - started)) s"
  if [ -n "$problem" ]; then
    echo "release.sh $*: $problem" >&2
    status=1
  fi
  rm -f "$work/tree/reached-the-build"
}
keys=("$work/publisher.key" "$work/manifest.key")
origin=https://updates.example.org:8443
refused "SEQUENCE" "$out" "${keys[@]}" $origin 0
refused "DAYS" "$out" "${keys[@]}" $origin 6 31
refused "DAYS" "$out" "${keys[@]}" $origin 6 0
refused "SEQUENCE" "$out" "${keys[@]}" $origin 6x
refused "SEQUENCE" "$out" "${keys[@]}" $origin 9007199254740992
refused "SEQUENCE must be above 5" "$out" "${keys[@]}" $origin 5
refused "ORIGIN" "$out" "${keys[@]}" http://updates.example.org 6
refused "ORIGIN" "$out" "${keys[@]}" https://localhost 6
refused "key file" "$out" "$work/missing.key" "$work/manifest.key" $origin 6
refused "must differ" "$out" "$work/publisher.key" "$work/publisher.key" $origin 6
refused "Usage" "$out" "${keys[@]}" $origin
refused "Usage" "$out" "${keys[@]}" $origin 6 14 "$work/model.onnx"
refused "model file" "$out" "${keys[@]}" $origin 6 14 "$work/model.onnx" "$work/missing.onnx"
PURRNOTE_SEGMENTATION_MODEL=$work/model.onnx refused "both model files" "$out" "${keys[@]}" $origin 6
# A missing OUT is not made for a refused release.
refused "SEQUENCE" "$work/new-out" "${keys[@]}" $origin 0
if [ -e "$work/new-out" ]; then
  echo "release.sh made OUT for a refused release" >&2
  status=1
fi

# Good arguments go on to the build (here the installer's failure ends it), and the files of OUT
# are as they were (the release's own folder inside it came and went).
code=0
bash "$work/tree/scripts/release.sh" "$out" "${keys[@]}" $origin 6 30 >/dev/null 2>&1 || code=$?
if [ ! -e "$work/tree/reached-the-build" ] || [ "$code" -eq 0 ] || [ "$(files)" != "$before_files" ] ||
  [ -n "$(find "$out" -name '.release.*')" ]; then
  echo "release.sh with good arguments: exit code $code, build reached: $([ -e "$work/tree/reached-the-build" ] && echo yes || echo no)" >&2
  status=1
fi
exit $status
