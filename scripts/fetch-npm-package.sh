#!/usr/bin/env bash
# Fetches one npm package's archive, checks its SHA-256 and unpacks it into
# third_party/downloads/NAME-VERSION (a scoped name's "@" dropped and "/" made "-").
# Idempotent: a verified, unpacked copy is kept; anything else is fetched again.
# Usage: fetch-npm-package.sh NAME VERSION SHA256 FILE_THAT_MUST_EXIST
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
package=$1
version=$2
digest=$3
expected_file=$4
flat=${package#@}
flat=${flat//\//-}
downloads=$root/third_party/downloads
target=$downloads/$flat-$version
marker=$target/.verified

if [ -f "$marker" ] && [ "$(cat "$marker")" = "$digest" ] && [ -f "$target/package/$expected_file" ]; then
  exit 0
fi

mkdir -p "$downloads"
work=$(mktemp -d "$downloads/.fetch-XXXXXX")
trap 'rm -rf "$work"' EXIT

# "npm pack" only downloads the archive; no install script of the package runs.
if ! (cd "$work" && npm pack --silent "$package@$version" >/dev/null); then
  echo "fetch-npm-package: npm pack $package@$version failed" >&2
  exit 1
fi
archive=$work/$flat-$version.tgz
actual=$(sha256sum "$archive" | cut -d' ' -f1)
if [ "$actual" != "$digest" ]; then
  echo "fetch-npm-package: $flat-$version.tgz has SHA-256 $actual, expected $digest" >&2
  exit 1
fi

mkdir "$work/unpacked"
tar -xzf "$archive" -C "$work/unpacked" --no-same-owner
if [ ! -f "$work/unpacked/package/$expected_file" ]; then
  echo "fetch-npm-package: $package@$version has no $expected_file" >&2
  exit 1
fi
echo "$digest" >"$work/unpacked/.verified"
rm -rf "$target"
mv "$work/unpacked" "$target"
echo "fetch-npm-package: $package $version unpacked into $target"
