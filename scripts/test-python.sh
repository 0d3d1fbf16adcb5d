#!/usr/bin/env bash
# Tests the Python package as a user installs it: builds its sdist and wheel
# (scripts/build-python.sh), installs the wheel with pip into a fresh virtual
# environment of the system python3 (`python3 -m venv --system-site-packages`,
# so that numpy, pandas and pytest come from Debian and no package index is
# needed), and runs the module's tests with that environment's python from a
# directory outside the source tree, so that `import raffletest` finds the
# installed package alone (the tests assert it). The program they compare
# with is built beside the module by the preset python (warnings as errors:
# the module that the Debian package python3-raffletest holds, built too).
#
# With --build-tree as the first argument the tests run against that build's
# module instead (PYTHONPATH=build/python/python-package), without the wheel:
# quicker while working on the module. Further arguments go to pytest.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
source scripts/lib/packages.sh
need_packages g++ cmake make nlohmann-json3-dev python3-dev pybind11-dev python3-numpy python3-pytest python3-pandas \
    python3-venv python3-pip
cmake --preset python
cmake --build --preset python -j2
export RAFFLETEST_PROGRAM="$source_dir/build/python/raffletest" PYTHONDONTWRITEBYTECODE=1

if [[ ${1-} == --build-tree ]]; then
    shift
    PYTHONPATH="$source_dir/build/python/python-package" /usr/bin/python3 -m pytest -p no:cacheprovider tests/python "$@"
    exit
fi

wheel="$(bash scripts/build-python.sh | tail -1)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/python" -m pip install --no-index --quiet "$wheel"
cd "$scratch"
RAFFLETEST_INSTALLED_IN="$scratch/venv" "$scratch/venv/bin/python" -m pytest -p no:cacheprovider \
    "$source_dir/tests/python" "$@"
