#!/usr/bin/env bash
# Fetches libsodium's source package from Debian (our Ed25519 verifier), checks every file of
# it against pinned SHA-256 digests and unpacks it with Debian's patches applied into
# third_party/downloads. apt reads a private source list and keeps its own lists and cache in a
# scratch folder: the system's apt sources are never changed.
# Idempotent: a verified, unpacked copy is kept; anything else is fetched again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
package=libsodium
version=1.0.18-1+deb12u1
declare -A digests=(
  [libsodium_1.0.18-1+deb12u1.dsc]=2c23c57b5a9385dab5a1916014c9b5f2cdd7dadeb8a35b28c1bfb603ce7095c4
  [libsodium_1.0.18.orig.tar.gz]=d59323c6b712a1519a5daf710b68f5e7fde57040845ffec53850911f10a5d4f4
  [libsodium_1.0.18-1+deb12u1.debian.tar.xz]=f410474e46346b06b162defa05b1be26906aeed6cf309e3d4ebe30b4d1350733
)
downloads=$root/third_party/downloads
target=$downloads/$package-$version
marker=$target/.verified
stamp=$(for name in $(printf '%s\n' "${!digests[@]}" | sort); do echo "${digests[$name]}"; done | sha256sum | cut -d' ' -f1)

if [ -f "$marker" ] && [ "$(cat "$marker")" = "$stamp" ] && [ -f "$target/source/configure.ac" ]; then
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
  echo "fetch-libsodium: the Debian source index could not be read" >&2
  exit 1
fi
if ! (cd "$work/files" && apt-get "${apt[@]}" -qq source --download-only "$package=$version" >/dev/null); then
  echo "fetch-libsodium: apt-get source $package=$version failed" >&2
  exit 1
fi
for name in "${!digests[@]}"; do
  actual=$(sha256sum "$work/files/$name" 2>/dev/null | cut -d' ' -f1 || true)
  if [ "$actual" != "${digests[$name]}" ]; then
    echo "fetch-libsodium: $name has SHA-256 '$actual', expected ${digests[$name]}" >&2
    exit 1
  fi
done

mkdir "$work/unpacked"
# The digests above were pinned from Debian's signed archive index; dpkg-source checks the files
# against the .dsc once more and applies Debian's patches.
(cd "$work/files" && dpkg-source -x "libsodium_$version.dsc" "$work/unpacked/source" >/dev/null 2>&1)
echo "$stamp" >"$work/unpacked/.verified"
rm -rf "$target"
mv "$work/unpacked" "$target"
echo "fetch-libsodium: $package $version unpacked into $target"
