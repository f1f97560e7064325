#!/usr/bin/env bash
# Fetches Snowball's source package from Debian (the Russian and English stemmers of the search
# index), pinned by SHA-256.
exec "$(dirname "$0")/fetch-debian-source.sh" snowball 2.2.0-2 algorithms/russian.sbl \
  snowball_2.2.0-2.dsc=eb649a11e8d3a16d3e4ede21552b7ec59292e01db89ea84278457a701d9cca3d \
  snowball_2.2.0.orig.tar.gz=425cdb5fba13a01db59a1713780f0662e984204f402d3dae1525bda9e6d30f1a \
  snowball_2.2.0-2.debian.tar.xz=e9c8977b7df88a278428165d0e1737ea372e4703dfb75ceedbb140bb19190857
