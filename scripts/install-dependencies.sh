#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, those that are
# missing only: the compiler and CMake, GoogleTest, nlohmann/json (the JSON
# report) and expat (the tests read the SVG plot with it).
set -euo pipefail
packages=(g++ cmake make libgtest-dev nlohmann-json3-dev libexpat1-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]} == 0)); then exit 0; fi
echo "Installing ${missing[*]}"
run_as_root=()
if [[ $(id -u) -ne 0 ]]; then run_as_root=(sudo); fi
"${run_as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${run_as_root[@]}" apt-get install -y -qq "${missing[@]}"
