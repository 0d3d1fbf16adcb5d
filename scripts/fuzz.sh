#!/usr/bin/env bash
# Fuzzes the data file parser for a bounded time: builds the fuzz preset, then
# runs its target for SECONDS (default 60) on a scratch copy of the seed corpus
# in tests/fuzz/corpus, so that the inputs libFuzzer adds stay out of the
# checkout. Exits non-zero when the fuzzer finds a fault; the input that shows
# it is kept in build/fuzz/findings.
#
#     bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [SECONDS]  (a whole number of seconds, 1 or more)" >&2
  exit 2
fi
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"

# clang and its libFuzzer runtime: Debian's clang, with the runtime package
# that it only recommends.
fuzzer_runtime_found() {
  command -v clang++ >/dev/null 2>&1 &&
    compgen -G "$(clang++ -print-runtime-dir)/libclang_rt.fuzzer-*.a" >/dev/null
}
if ! fuzzer_runtime_found; then
  if [[ "$(id -u)" == 0 ]] && command -v apt-get >/dev/null 2>&1; then
    echo "== installing clang and its libFuzzer runtime"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q clang libclang-rt-dev
  else
    echo "The fuzz target needs clang++ and libFuzzer; install them with" >&2
    echo "    sudo apt-get install clang libclang-rt-dev" >&2
    exit 1
  fi
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2

scratch="$(mktemp -d "${TMPDIR:-/tmp}/raffle-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
cp tests/fuzz/corpus/* "$scratch/"
findings="$source_dir/build/fuzz/findings"
mkdir -p "$findings"

# Fields end at 4096 characters, so 8 KB holds a field past that limit with
# room around it; a parse takes microseconds, so 10 seconds means a hang.
echo "== fuzzing the data file parser for $seconds s"
status=0
build/fuzz/tests/fuzz/data_parser_fuzz "$scratch" \
  -max_total_time="$seconds" -max_len=8192 -timeout=10 \
  -dict=tests/fuzz/data_parser.dict -artifact_prefix="$findings/" \
  -print_final_stats=1 || status=$?
if [[ "$status" != 0 ]]; then
  echo "The fuzzer found a fault (status $status); the input is in $findings" >&2
  exit 1
fi
