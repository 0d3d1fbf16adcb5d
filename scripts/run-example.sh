#!/usr/bin/env bash
# Builds the program alone (no GoogleTest needed) and runs it on the bundled
# example data set, in a scratch copy so that the checkout stays clean. The
# program waits for a key at the end; the script ends with its exit status.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
source scripts/lib/packages.sh
need_packages g++ cmake make nlohmann-json3-dev
cmake --preset program >/dev/null
cmake --build --preset program -j2 >/dev/null
scratch="$(mktemp -d "${TMPDIR:-/tmp}/raffletest-example.XXXXXX")"
cp "$source_dir/examples/raffledata.txt" "$scratch/"
echo "Running $source_dir/build/program/raffletest in $scratch"
status=0
(cd "$scratch" && "$source_dir/build/program/raffletest") || status=$?
echo
echo "Exit status $status; checkdata.txt and results.txt are in $scratch"
exit "$status"
