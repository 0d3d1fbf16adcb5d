#!/usr/bin/env bash
# Builds the program and every test with warnings as errors, then runs the tests.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
source scripts/lib/packages.sh
need_packages g++ cmake make libgtest-dev nlohmann-json3-dev libexpat1-dev
cmake --preset ci
cmake --build --preset ci -j2
ctest --preset ci -j2
