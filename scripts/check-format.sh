#!/usr/bin/env bash
# Fails when a C++ source or header of the checkout is not as clang-format
# writes it under .clang-format, naming each place; with --fix, formats them.
# The style is that of Debian 12's clang-format (version 14): another version
# may break a few lines otherwise.
#
#     bash scripts/check-format.sh [--fix]
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
source scripts/lib/packages.sh
need_packages clang-format

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ ${1-} == --fix ]]; then
    clang-format -i "${files[@]}"
else
    clang-format --dry-run --Werror "${files[@]}"
    echo "formatted: ${#files[@]} files"
fi
