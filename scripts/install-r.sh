#!/usr/bin/env bash
# Installs the R package raffletest into R's site library: the Debian
# packages it needs (R, Rcpp and generics; nlohmann-json3-dev to build;
# knitr and markdown for its vignette; testthat, jsonlite, MASS, tibble and
# broom for its tests), then the
# source tarball that scripts/make-r-package.sh builds from r/raffletest and
# the program's core.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
tarball="$(bash scripts/make-r-package.sh | tail -n 1)"
MAKEFLAGS=-j2 R CMD INSTALL "$tarball"
