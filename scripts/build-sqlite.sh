#!/usr/bin/env bash
# Cross-builds SQLite with FTS5 for 64-bit Windows as a static library from the unpacked Debian
# source package (scripts/fetch-sqlite.sh). The single-file form (sqlite3.c) is generated on the
# build machine with its own compiler and tclsh, outside the sources; OUT/prefix receives
# lib/libsqlite3.a and include/sqlite3.h.
# Usage: build-sqlite.sh SOURCE OUT C_COMPILER ARCHIVER
set -euo pipefail
source=$1 out=$2 cc=$3 ar=$4
rm -rf "$out/host" "$out/prefix"
mkdir -p "$out/host" "$out/prefix/lib" "$out/prefix/include"
log=$out/build.log
{
  cd "$out/host"
  "$source/configure" --disable-tcl --disable-readline
  make -j"$(nproc)" sqlite3.c
  # FTS5 for the index; threads serialised inside SQLite, since the panel's worker and the
  # command line each open their own connection; no extension loading from outside.
  "$cc" -O2 -c sqlite3.c -o sqlite3.o -DSQLITE_ENABLE_FTS5 -DSQLITE_THREADSAFE=1 \
    -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0 -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_WIN32_MALLOC
  "$ar" rcs "$out/prefix/lib/libsqlite3.a" sqlite3.o
  cp sqlite3.h "$out/prefix/include/"
} >"$log" 2>&1 || {
  tail -40 "$log" >&2
  echo "build-sqlite: the build failed, see $log" >&2
  exit 1
}
