#!/usr/bin/env bash
# Builds the program and every test with warnings as errors, then runs the
# tests: the C++ suite (preset ci), the Python package's tests (pytest, against
# its wheel installed in a fresh virtual environment), the R package's check
# with its tests, and the replicates shared over MPI ranks.
# Each of the last three scripts installs what it needs.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
source scripts/lib/packages.sh
need_packages g++ cmake make libgtest-dev nlohmann-json3-dev libexpat1-dev
cmake --preset ci
cmake --build --preset ci -j2
ctest --preset ci -j2
python_started=$SECONDS
bash scripts/test-python.sh
echo "== the Python package's wheel, its virtual environment and its tests took $((SECONDS - python_started)) s"
RAFFLETEST_PROGRAM=build/ci/raffletest bash scripts/test-r.sh
bash scripts/test-mpi.sh
