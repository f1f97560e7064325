#!/usr/bin/env bash
# Cross-builds Snowball's Russian and English stemmers for 64-bit Windows as a static library from
# the unpacked Debian source package (scripts/fetch-snowball.sh): the Snowball compiler is built
# with the build machine's compiler and turns the two algorithms into C in a copy of the sources;
# OUT/prefix receives lib/libstemmer.a and include/snowball/ with the two stemmers' headers and api.h.
# Usage: build-snowball.sh SOURCE OUT C_COMPILER ARCHIVER
set -euo pipefail
source=$1 out=$2 cc=$3 ar=$4
rm -rf "$out/source" "$out/prefix"
mkdir -p "$out/prefix/lib" "$out/prefix/include/snowball"
cp -a "$source" "$out/source"
cd "$out/source"
log=$out/build.log
{
  cc -O2 -o snowball compiler/*.c
  mkdir -p src_c
  for language in russian english; do
    ./snowball "algorithms/$language.sbl" -o "src_c/stem_UTF_8_$language" -eprefix "${language}_UTF_8_" -r ../runtime -u
  done
  objects=()
  for file in runtime/api.c runtime/utilities.c src_c/stem_UTF_8_russian.c src_c/stem_UTF_8_english.c; do
    "$cc" -O2 -c "$file" -o "${file%.c}.o"
    objects+=("${file%.c}.o")
  done
  "$ar" rcs "$out/prefix/lib/libstemmer.a" "${objects[@]}"
  cp src_c/stem_UTF_8_russian.h src_c/stem_UTF_8_english.h runtime/api.h "$out/prefix/include/snowball/"
} >"$log" 2>&1 || {
  tail -40 "$log" >&2
  echo "build-snowball: the build failed, see $log" >&2
  exit 1
}
