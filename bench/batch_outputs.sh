#!/usr/bin/env bash
# The cost of a batch's table and JSON Lines: a batch of FILES copies of a
# two-row data file, REPLICATES replicates each, is timed with --table and
# --json written (A) against the same batch without them (B), in turn
# (bench/paired_runs.sh), pinned to cores 0 and 1; the difference over FILES
# is the cost of one file's row and line.
#
# Usage: bench/batch_outputs.sh PROGRAM [FILES [REPLICATES [PAIRS]]]
#        (FILES defaults to 2000, REPLICATES to 10, PAIRS to 5)
set -euo pipefail
program=$(realpath "$1")
files=${2:-2000}
replicates=${3:-10}
pairs=${4:-5}
bench_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
printf '1 1 2\n 20 20 14 16\n 35 15 25 9\n' >"$scratch/tiny.txt"
for ((i = 1; i <= files; i++)); do cp "$scratch/tiny.txt" "$scratch/f$i.txt"; done
rm "$scratch/tiny.txt"
batch="taskset -c 0,1 '$program' -C '$scratch' --seed 1 --replicates $replicates $(cd "$scratch" && ls f*.txt | tr '\n' ' ')"
"$bench_dir/paired_runs.sh" -n "$pairs" "$batch --table table.csv --json lines.jsonl" "$batch"
echo "table $(wc -c <"$scratch/table.csv") bytes, JSON Lines $(wc -c <"$scratch/lines.jsonl") bytes"
