#!/usr/bin/env bash
# Cross-builds the program and its tests for Linux aarch64 and runs, under
# qemu-user, the tests that show the same bits as on x86-64: the checksum of
# the deterministic functions, the search path table, the golden whole runs
# and the number forms (the test preset aarch64 names them).
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
source scripts/lib/packages.sh
need_packages cmake make g++-aarch64-linux-gnu qemu-user googletest nlohmann-json3-dev
cmake --preset aarch64
cmake --build --preset aarch64 -j2
ctest --preset aarch64 -j2
