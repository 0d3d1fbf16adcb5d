#!/usr/bin/env bash
# Builds the program alone and makes the Debian package
# build/program/raffletest_<version>_<architecture>.deb.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
source scripts/lib/packages.sh
need_packages g++ cmake make nlohmann-json3-dev dpkg-dev file
cmake --preset program >/dev/null
cmake --build --preset program -j2 >/dev/null
(cd build/program && cpack -G DEB >/dev/null)
ls build/program/raffletest_*.deb
