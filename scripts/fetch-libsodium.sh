#!/usr/bin/env bash
# Fetches libsodium's source package from Debian (our Ed25519 verifier), pinned by SHA-256.
exec "$(dirname "$0")/fetch-debian-source.sh" libsodium 1.0.18-1+deb12u1 configure.ac \
  libsodium_1.0.18-1+deb12u1.dsc=2c23c57b5a9385dab5a1916014c9b5f2cdd7dadeb8a35b28c1bfb603ce7095c4 \
  libsodium_1.0.18.orig.tar.gz=d59323c6b712a1519a5daf710b68f5e7fde57040845ffec53850911f10a5d4f4 \
  libsodium_1.0.18-1+deb12u1.debian.tar.xz=f410474e46346b06b162defa05b1be26906aeed6cf309e3d4ebe30b4d1350733
