#!/usr/bin/env bash
# Builds the R package's source tarball: a build copy of r/raffletest in
# build/r/raffletest with the program's core copied into its src/core/ (the
# layers text to inference, the warnings' words and the version), the
# version from CMakeLists.txt, the example data file, and the Rcpp exports
# generated, the licence's holder and years from the project's LICENSE; then
# R CMD build in build/r, which builds the vignette (knitr and markdown: HTML
# without pandoc or LaTeX). Prints the tarball's path last.
# With --check, R CMD check --as-cran runs on the tarball as well, without
# the PDF manual, which needs LaTeX, and without the incoming checks that
# need the network (CRAN's package lists and the URLs; --as-cran still asks
# the network for the time, and notes that it cannot tell it).
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
source scripts/lib/packages.sh
# R and Rcpp to build; generics for the broom methods; knitr and markdown for
# the vignette; testthat, jsonlite, MASS, tibble and broom for the tests and
# the vignette; nlohmann-json3-dev for the core's table line; qpdf and
# devscripts (checkbashisms) for checks of the vignette and configure.
need_packages r-base-dev r-cran-rcpp r-cran-generics r-cran-knitr r-cran-markdown r-cran-testthat qpdf devscripts \
    r-cran-jsonlite r-cran-mass r-cran-tibble r-cran-broom nlohmann-json3-dev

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
# The report layer's texts the package hands to R: the warnings' words, the
# memory refusal, the --summary block, the --plot picture and the --table line,
# and the words those use for the hypotheses and the tests.
for part in warning_text memory_text run_summary reference_plot axis_ticks batch_table hypothesis_words boundary_note; do
    cp "src/report/$part.h" "src/report/$part.cpp" "$core/report/"
done
# The memory limit and the processors of the machine and process, as the
# program finds them (the package builds on POSIX systems alone).
cp src/platform/memory.h src/platform/memory.cpp src/platform/memory_posix.cpp "$core/platform/"
cp src/platform/processors.h src/platform/processors.cpp src/platform/processors_posix.cpp "$core/platform/"
cp src/run/version.h "$core/run/"
echo "$version" > "$core/VERSION"
cp examples/raffledata.txt "$copy/inst/extdata/"
sed -i "s/^Version: .*/Version: $version/" "$copy/DESCRIPTION"
# R's "MIT + file LICENSE": the years and holder of the project's licence.
copyright="$(sed -n 's/^Copyright (c) \([0-9][0-9-]*\) \(.*\)$/\1|\2/p' LICENSE)"
[[ -n $copyright ]] || { echo "no copyright line in LICENSE" >&2; exit 1; }
printf 'YEAR: %s\nCOPYRIGHT HOLDER: %s\n' "${copyright%%|*}" "${copyright#*|}" > "$copy/LICENSE"

Rscript -e 'Rcpp::compileAttributes(commandArgs(TRUE)[1])' "$copy" >/dev/null
(cd "$out" && rm -f raffletest_*.tar.gz && MAKEFLAGS="${MAKEFLAGS:--j2}" R CMD build raffletest)
tarball="$out/raffletest_$version.tar.gz"

if [[ ${1-} == --check ]]; then
    (cd "$out" && _R_CHECK_CRAN_INCOMING_REMOTE_=false \
        _R_CHECK_FORCE_SUGGESTS_=false MAKEFLAGS=-j2 \
        R CMD check --as-cran --no-manual "raffletest_$version.tar.gz")
fi
echo "$tarball"
