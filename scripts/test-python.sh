#!/usr/bin/env bash
# Builds the Python module and the program beside it (preset python, warnings
# as errors, for the system python3) and runs the module's tests with pytest
# against that build; further arguments go to pytest.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
source scripts/lib/packages.sh
need_packages g++ cmake make nlohmann-json3-dev python3-dev pybind11-dev python3-numpy python3-pytest python3-pandas
cmake --preset python
cmake --build --preset python -j2
PYTHONPATH="$source_dir/build/python/python-package" PYTHONDONTWRITEBYTECODE=1 \
    RAFFLETEST_PROGRAM="$source_dir/build/python/raffletest" \
    /usr/bin/python3 -m pytest -p no:cacheprovider tests/python "$@"
