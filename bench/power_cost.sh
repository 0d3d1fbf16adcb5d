#!/usr/bin/env bash
# The cost of --power: a run with one alternative at K equal to the replicates
# against the same run without it, side by side (bench/paired_runs.sh: A, B,
# A, B, ...), each pinned to the same two cores with two threads, on the
# example data and on a 30-row design (bench/generate_data.sh). The power adds
# one set of K fits to the run's two sets of R, and a count by bisection per
# test; so the ratio is expected near 1.5 (doc/power.md gives the figures).
#
# Usage: bench/power_cost.sh [PROGRAM [CORES [REPLICATES [PAIRS]]]]
#   PROGRAM     default build/release/raffletest
#   CORES       default 2,3 (taskset's list: two cores)
#   REPLICATES  default 100000: R of the run and K of the power
#   PAIRS       default 5
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$(realpath "${1:-$source_dir/build/release/raffletest}")"
cores="${2:-2,3}"
replicates="${3:-100000}"
pairs="${4:-5}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/example" "$scratch/rows30"
cp "$source_dir/examples/raffledata.txt" "$scratch/example/"
bash "$source_dir/bench/generate_data.sh" 30 20 200 0.5 4 log 30 > "$scratch/rows30/raffledata.txt"

for case in example rows30; do
    run="taskset -c $cores $program -C $scratch/$case --no-wait --seed 1 --threads 2 --replicates $replicates"
    echo "$case: A with --power 1,1.3 --power-replicates $replicates, B without"
    bash "$source_dir/bench/paired_runs.sh" -n "$pairs" \
        "$run --power 1,1.3 --power-replicates $replicates" "$run"
done
