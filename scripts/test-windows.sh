#!/usr/bin/env bash
# Cross-builds the program and its tests for Windows x86-64 with MinGW-w64
# and runs the tests under Wine: the whole suite but for the POSIX-only tests,
# the console key read on a terminal, and raffletest.exe on a terminal with
# keys typed on it and without a console.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
source scripts/lib/packages.sh
need_packages cmake make g++-mingw-w64-x86-64-posix googletest nlohmann-json3-dev wine wine64 tmux
# One Wine server for the whole build and run, started before the build
# lists the tests through Wine; a new prefix is made here, not in the middle
# of a test.
cmake/wine-run.sh --start >/dev/null
trap 'cmake/wine-run.sh --stop' EXIT
cmake --preset windows
cmake --build --preset windows -j2
# Now and then Wine ends a test program at once, before it writes a byte
# (seen once in 191 tests in CI: "Failed 0.02 sec" with no output, where every
# test takes 0.09 s or more just to start under Wine). A test that fails is
# therefore run once more; one whose code fails, fails both times.
ctest --preset windows -j2 --repeat until-pass:2
