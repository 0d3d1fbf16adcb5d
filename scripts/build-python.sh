#!/usr/bin/env bash
# Builds the Python package raffletest as a Python package is built: its
# sdist and its wheel in dist/ (raffletest-<version>.tar.gz and
# raffletest-<version>-cp3XX-cp3XX-linux_<machine>.whl) by
# `python3 -m build --no-isolation` for the system python3, the wheel from the
# sdist, so that the sdist is known to hold what the build needs. The build's
# own packages come from Debian (setuptools, wheel, build, pybind11), so no
# package index is needed. Prints the wheel's path last (the sdist's
# with --sdist alone). Further arguments go
# to `python3 -m build` (--wheel, --sdist); RAFFLETEST_BUILD_JOBS sets the
# files compiled at once (default 2).
#
#     /usr/bin/python3 -m venv env && env/bin/pip install "$(bash scripts/build-python.sh | tail -1)"
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
source scripts/lib/packages.sh
need_packages g++ nlohmann-json3-dev python3-dev python3-setuptools python3-wheel python3-build python3-pybind11 \
    python3-numpy
rm -f dist/raffletest-*.tar.gz dist/raffletest-*.whl
RAFFLETEST_BUILD_JOBS="${RAFFLETEST_BUILD_JOBS:-2}" /usr/bin/python3 -m build --no-isolation --outdir dist "$@" . >&2
built=""
for file in dist/raffletest-*.tar.gz dist/raffletest-*.whl; do
    [[ -e $file ]] && built="$file"
done
echo "$built"
