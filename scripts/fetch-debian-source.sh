#!/usr/bin/env bash
# Fetches one of Debian's source packages, checks every file of it against pinned SHA-256 digests
# and unpacks it with Debian's patches applied into third_party/downloads/PACKAGE-VERSION/source.
# apt reads a private source list and keeps its own lists and cache in a scratch folder: the
# system's apt sources are never changed.
# Idempotent: a verified, unpacked copy is kept; anything else is fetched again.
# Usage: fetch-debian-source.sh PACKAGE VERSION FILE-THAT-MUST-EXIST NAME=SHA256...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
package=$1 version=$2 check=$3
shift 3
declare -A digests=()
for pair in "$@"; do digests[${pair%%=*}]=${pair#*=}; done
downloads=$root/third_party/downloads
target=$downloads/$package-$version
marker=$target/.verified
stamp=$(for name in $(printf '%s\n' "${!digests[@]}" | sort); do echo "${digests[$name]}"; done | sha256sum | cut -d' ' -f1)

if [ -f "$marker" ] && [ "$(cat "$marker")" = "$stamp" ] && [ -f "$target/source/$check" ]; then
  exit 0
fi

mkdir -p "$downloads"
work=$(mktemp -d "$downloads/.fetch-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/files"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
  >"$work/apt/sources.list"
# apt runs as root here; its scratch folder is private to this script.
apt=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" -o APT::Get::List-Cleanup=0
  -o APT::Sandbox::User=root)
if ! apt-get "${apt[@]}" -qq update >/dev/null; then
  echo "fetch-$package: the Debian source index could not be read" >&2
  exit 1
fi
if ! (cd "$work/files" && apt-get "${apt[@]}" -qq source --download-only "$package=$version" >/dev/null); then
  echo "fetch-$package: apt-get source $package=$version failed" >&2
  exit 1
fi
for name in "${!digests[@]}"; do
  actual=$(sha256sum "$work/files/$name" 2>/dev/null | cut -d' ' -f1 || true)
  if [ "$actual" != "${digests[$name]}" ]; then
    echo "fetch-$package: $name has SHA-256 '$actual', expected ${digests[$name]}" >&2
    exit 1
  fi
done

mkdir "$work/unpacked"
# The digests were pinned from Debian's signed archive index; dpkg-source checks the files
# against the .dsc once more and applies Debian's patches.
(cd "$work/files" && dpkg-source -x "${package}_$version.dsc" "$work/unpacked/source" >/dev/null 2>&1)
echo "$stamp" >"$work/unpacked/.verified"
rm -rf "$target"
mv "$work/unpacked" "$target"
echo "fetch-$package: $package $version unpacked into $target"
