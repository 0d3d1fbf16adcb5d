#!/usr/bin/env bash
# Builds the program and runs it on the bundled example data set, in a scratch
# copy so that the checkout stays clean. The program waits for a key at the end.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
bash scripts/install-dependencies.sh
cmake --preset release >/dev/null
cmake --build --preset release --target raffletest -j2 >/dev/null
scratch="$(mktemp -d "${TMPDIR:-/tmp}/raffletest-example.XXXXXX")"
cp "$source_dir/examples/raffledata.txt" "$scratch/"
echo "Running raffletest in $scratch"
status=0
(cd "$scratch" && "$source_dir/build/release/raffletest") || status=$?
echo
echo "Exit status $status; checkdata.txt and results.txt are in $scratch"
