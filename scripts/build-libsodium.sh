#!/usr/bin/env bash
# Cross-builds libsodium for 64-bit Windows as a static library from the unpacked Debian source
# package (scripts/fetch-libsodium.sh): the build folder gets its own copy of the sources, since
# autogen writes into them, and OUT/prefix receives lib/libsodium.a and include/.
# Usage: build-libsodium.sh SOURCE OUT C_COMPILER
set -euo pipefail
source=$1 out=$2 cc=$3
rm -rf "$out/source" "$out/prefix"
mkdir -p "$out"
cp -a "$source" "$out/source"
cd "$out/source"
log=$out/build.log
{
  ./autogen.sh -s
  # Only the primitives' default set (Ed25519 among them); no shared library, no tests.
  ./configure --host=x86_64-w64-mingw32 CC="$cc" --prefix="$out/prefix" \
    --disable-shared --enable-static --enable-minimal --disable-dependency-tracking
  # Without the AVX implementations: the program must hold no AVX code of its own, and only
  # signatures are checked, where speed does not matter.
  find . -name Makefile -exec sed -i -E 's/-DHAVE_AVX(2|512F)?INTRIN_H=1//g' {} +
  make -j"$(nproc)"
  make install
} >"$log" 2>&1 || {
  tail -40 "$log" >&2
  echo "build-libsodium: the build failed, see $log" >&2
  exit 1
}
