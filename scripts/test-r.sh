#!/usr/bin/env bash
# Builds the R package and runs R CMD check --as-cran on it (without the PDF
# manual, which needs LaTeX, and without the incoming checks that need the
# network: scripts/make-r-package.sh), its tests comparing the package's
# numbers, --summary block, picture and table with the program's. The program is $RAFFLETEST_PROGRAM when set (an
# already built raffletest), else built here with the `program` preset.
# Fails on any check ERROR or WARNING, and when a test failed or was skipped.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
source scripts/lib/packages.sh

if [[ -z ${RAFFLETEST_PROGRAM-} ]]; then
    need_packages g++ cmake make nlohmann-json3-dev
    cmake --preset program >/dev/null
    cmake --build --preset program -j2 --target raffletest
    RAFFLETEST_PROGRAM=build/program/raffletest
fi
RAFFLETEST_PROGRAM="$(realpath "$RAFFLETEST_PROGRAM")"
export RAFFLETEST_PROGRAM
"$RAFFLETEST_PROGRAM" --version

bash scripts/make-r-package.sh --check
check_dir=build/r/raffletest.Rcheck
status="$(grep '^Status:' "$check_dir/00check.log")"
echo "R CMD check: $status"
if grep -qE 'ERROR|WARNING' <<<"$status"; then
    exit 1
fi
# The testthat summary: every test ran, none skipped (the program is there).
summary="$(grep -E '^\[ FAIL [0-9]+ \| WARN [0-9]+ \| SKIP [0-9]+ \| PASS [0-9]+ \]' \
               "$check_dir/tests/testthat.Rout" | tail -n 1)"
echo "testthat: $summary"
[[ $summary =~ FAIL\ 0\ \|\ WARN\ 0\ \|\ SKIP\ 0\ \|\ PASS\ ([0-9]+) ]] || exit 1
echo "${BASH_REMATCH[1]} passed, 0 failed"
