#!/usr/bin/env bash
# Builds the R package's source tarball: a build copy of r/raffletest in
# build/r/raffletest with the program's core copied into its src/core/ (the
# layers text to inference, the warnings' words and the version), the
# version from CMakeLists.txt, the example data file, and the Rcpp exports
# generated; then R CMD build in build/r. Prints the tarball's path last.
# With --check, R CMD check runs on the tarball as well, without the PDF
# manual, which needs LaTeX.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
source scripts/lib/packages.sh
need_packages r-base-dev r-cran-rcpp r-cran-testthat r-cran-jsonlite

version="$(sed -n 's/^project(raffletest VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[[ -n $version ]] || { echo "no project version in CMakeLists.txt" >&2; exit 1; }

out="build/r"
copy="$out/raffletest"
rm -rf "$copy"
mkdir -p "$out"
cp -R r/raffletest "$copy"
core="$copy/src/core"
mkdir -p "$core/report" "$core/run" "$core/platform" "$copy/inst/extdata"
for layer in text data estimate simulate replicate inference; do
    cp -R "src/$layer" "$core/$layer"
done
cp src/report/warning_text.h src/report/warning_text.cpp src/report/memory_text.h src/report/memory_text.cpp \
    "$core/report/"
# The memory limit of the machine and process, as the program finds it (the
# package builds on POSIX systems alone).
cp src/platform/memory.h src/platform/memory.cpp src/platform/memory_posix.cpp "$core/platform/"
cp src/run/version.h "$core/run/"
echo "$version" > "$core/VERSION"
cp examples/raffledata.txt "$copy/inst/extdata/"
sed -i "s/^Version: .*/Version: $version/" "$copy/DESCRIPTION"

Rscript -e 'Rcpp::compileAttributes(commandArgs(TRUE)[1])' "$copy" >/dev/null
(cd "$out" && rm -f raffletest_*.tar.gz && R CMD build --no-build-vignettes raffletest)
tarball="$out/raffletest_$version.tar.gz"

if [[ ${1-} == --check ]]; then
    (cd "$out" && _R_CHECK_FORCE_SUGGESTS_=false MAKEFLAGS=-j2 R CMD check --no-manual "raffletest_$version.tar.gz")
fi
echo "$tarball"
