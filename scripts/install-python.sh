#!/usr/bin/env bash
# Builds the Python module raffletest for the system python3 and installs it
# as the Debian package python3-raffletest (build/python/python3-raffletest_
# <version>_<architecture>.deb, made by CPack from the preset python), so that
# /usr/bin/python3 imports it from /usr/lib/python3/dist-packages/raffletest.
# Run it as root. `apt-get remove python3-raffletest` takes it away again.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
source scripts/lib/packages.sh
need_packages g++ cmake make nlohmann-json3-dev python3-dev pybind11-dev python3-numpy dpkg-dev file
if [[ $(id -u) != 0 ]]; then
    echo "Installing the package needs root: sudo bash scripts/install-python.sh" >&2
    exit 1
fi
cmake --preset python >/dev/null
cmake --build --preset python -j2 >/dev/null
rm -f build/python/python3-raffletest_*.deb
(cd build/python && cpack -G DEB >/dev/null)
package="$(echo build/python/python3-raffletest_*.deb)"
dpkg-deb -f "$package" Package Version Architecture Depends
dpkg -i "$package" >/dev/null
# Imported by the system python3 from outside the source tree.
(cd / && /usr/bin/python3 -c 'import raffletest; print("raffletest", raffletest.__version__, "installed in", raffletest.__path__[0])')
