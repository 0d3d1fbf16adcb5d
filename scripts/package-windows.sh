#!/usr/bin/env bash
# Cross-builds the program for Windows x86-64 and makes the zip
# build/windows-program/raffletest-<version>-windows-x86_64.zip: raffletest.exe
# (no DLLs needed), README.md, the user guide guide.md and the example raffledata.txt.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
source scripts/lib/packages.sh
need_packages cmake make g++-mingw-w64-x86-64-posix nlohmann-json3-dev
cmake --preset windows-program >/dev/null
cmake --build --preset windows-program -j2 >/dev/null
(cd build/windows-program && cpack -G ZIP >/dev/null)
ls build/windows-program/raffletest-*-windows-*.zip
