#!/usr/bin/env bash
# Wall time of the program built with MPI (the mpi preset) under mpirun, on
# the medium set (rows400: 400 rows, 10-100 trials) and the 1000-row set
# (rows1000), both from bench/generate_data.sh as in bench/whole_run.sh: alone
# and at 1 and 2 ranks of one thread each, the results compared byte for byte
# with the run alone; the efficiency at 2 ranks is T(alone) / (2 T(2 ranks)),
# where mpirun's start is part of T(2 ranks). Then a batch of four files like
# the medium set (seeds 4-7), each drawn whole by one rank at 2 ranks: its
# table and --output-dir files compared with the batch alone.
#
# Then a model of a larger run: every rank draws R / P replicates, then rank 0
# gathers the samples once (32 bytes a replicate: four doubles, 40 with
# --free-r-test) and sorts them, so
#     T(P) = c R / (P k) + 32 R / B + S(R),
# c the measured seconds of one replicate on one thread (the run alone), k
# the threads of each rank, B the network's bandwidth into rank 0, S(R) what
# rank 0 does alone after the gathering, nearly all of it the sort of four
# samples of R values, ceil(4 / k) after one another on each thread. With the
# benchmarks built (build/release or build/ci: raffle_bench), the sort of
# 10^7 values (sort_sample: a radix sort where no order of equal values can
# show, else heapsort) is measured and scaled by R log R (for the radix sort,
# linear in R, from above beyond 10^7); always, S is also bounded
# from above by a whole run alone on the 12-row example at 10^6 replicates,
# scaled likewise (most of that run is its replicates' fits).
#
# Usage: bench/mpi_scaling.sh [REPLICATES [NODES [THREADS_PER_NODE [BYTES_PER_SECOND [TARGET]]]]]
#   defaults: 20000 replicates measured; 64 nodes of 2 threads; 1.25e9 B/s
#   (10 Gbit/s Ethernet); a target of 10^7 replicates on the 1000-row set.
set -euo pipefail
replicates=${1:-20000}
nodes=${2:-64}
threads_per_node=${3:-2}
bandwidth=${4:-1.25e9}
target=${5:-10000000}

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=$source_dir/build/mpi/raffletest
if [[ ! -x $program ]]; then
    echo "build it first: cmake --preset mpi && cmake --build --preset mpi -j2" >&2
    exit 2
fi
if [[ $(id -u) == 0 ]]; then
    export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

seconds() {  # seconds COMMAND...: its wall time, the command's output kept in $scratch/last
    local started ended
    started=$(date +%s.%N)
    "$@" >"$scratch/last.out" 2>"$scratch/last.err"
    ended=$(date +%s.%N)
    awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.2f", b - a }'
}

printf '%-9s %10s %10s %10s %8s %10s %s\n' set alone_s np1_s np2_s speedup efficiency results
declare -A per_replicate
for set in rows400 rows1000; do
    mkdir -p "$scratch/$set"
    case $set in
        rows400) "$source_dir/bench/generate_data.sh" 400 10 100 0.01 100 log 4 >"$scratch/$set/raffledata.txt" ;;
        rows1000) "$source_dir/bench/generate_data.sh" 1000 10 100 0.01 100 log 5 >"$scratch/$set/raffledata.txt" ;;
    esac
    options=(-C "$scratch/$set" --seed 2026 --replicates "$replicates" --threads 1 --no-wait)
    alone=$(seconds "$program" "${options[@]}")
    cp "$scratch/$set/results.txt" "$scratch/$set/results.alone"
    one=$(seconds mpirun --oversubscribe -np 1 "$program" "${options[@]}")
    cmp -s "$scratch/$set/results.txt" "$scratch/$set/results.alone" && same1=yes || same1=NO
    two=$(seconds mpirun --oversubscribe -np 2 "$program" "${options[@]}")
    cmp -s "$scratch/$set/results.txt" "$scratch/$set/results.alone" && same2=yes || same2=NO
    speedup=$(awk -v a="$alone" -v b="$two" 'BEGIN { printf "%.2f", a / b }')
    efficiency=$(awk -v a="$alone" -v b="$two" 'BEGIN { printf "%.0f%%", 100 * a / (2 * b) }')
    printf '%-9s %10s %10s %10s %8s %10s np1 %s, np2 %s\n' "$set" "$alone" "$one" "$two" "$speedup" "$efficiency" \
        "$same1" "$same2"
    per_replicate[$set]=$(awk -v t="$alone" -v r="$replicates" 'BEGIN { printf "%.6g", t / r }')
done

# A batch of four medium files: at 2 ranks each rank draws two whole files.
mkdir -p "$scratch/batch"
for seed in 4 5 6 7; do
    "$source_dir/bench/generate_data.sh" 400 10 100 0.01 100 log "$seed" >"$scratch/batch/rows400-$seed.txt"
done
batch_options() {  # batch_options NAME: the batch's options, its outputs under $scratch/NAME
    mkdir -p "$scratch/$1/out"
    echo -C "$scratch/batch" --seed 2026 --replicates "$replicates" --threads 1 --table "$scratch/$1/table.csv" \
        --output-dir "$scratch/$1/out" rows400-4.txt rows400-5.txt rows400-6.txt rows400-7.txt
}
# shellcheck disable=SC2046  # the options hold no spaces
alone=$(seconds "$program" $(batch_options batch-alone))
# shellcheck disable=SC2046
one=$(seconds mpirun --oversubscribe -np 1 "$program" $(batch_options batch-np1))
# shellcheck disable=SC2046
two=$(seconds mpirun --oversubscribe -np 2 "$program" $(batch_options batch-np2))
diff -r "$scratch/batch-alone" "$scratch/batch-np1" >/dev/null && same1=yes || same1=NO
diff -r "$scratch/batch-alone" "$scratch/batch-np2" >/dev/null && same2=yes || same2=NO
speedup=$(awk -v a="$alone" -v b="$two" 'BEGIN { printf "%.2f", a / b }')
efficiency=$(awk -v a="$alone" -v b="$two" 'BEGIN { printf "%.0f%%", 100 * a / (2 * b) }')
printf '%-9s %10s %10s %10s %8s %10s np1 %s, np2 %s\n' "4xrows400" "$alone" "$one" "$two" "$speedup" \
    "$efficiency" "$same1" "$same2"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

# S: a run alone on the 12-row example, 10^6 replicates, both threads.
mkdir -p "$scratch/example"
cp "$source_dir/examples/raffledata.txt" "$scratch/example/"
serial_million=$(seconds "$program" -C "$scratch/example" --seed 2026 --replicates 1000000 --no-wait)
echo "the 12-row example alone, 10^6 replicates (an upper bound of S(10^6)): $serial_million s"

sort_seconds=""
for bench in "$source_dir/build/release/bench/raffle_bench" "$source_dir/build/ci/bench/raffle_bench"; do
    if [[ -x $bench ]]; then
        sort_seconds=$("$bench" --benchmark_filter='SortSample/10000000$' --benchmark_format=csv 2>/dev/null |
                       awk -F, '/SortSample/ { printf "%.3f", $3 / 1000 }')  # real time, ms
        echo "sort of 10^7 values ($bench): $sort_seconds s"
        break
    fi
done

awk -v c="${per_replicate[rows1000]}" -v r="$target" -v p="$nodes" -v k="$threads_per_node" -v b="$bandwidth" \
    -v s6="$serial_million" -v sort7="$sort_seconds" 'BEGIN {
    compute = c * r / (p * k)
    gather = 32 * r / b
    serial = s6 * (r / 1e6) * (log(r) / log(1e6))
    alone = c * r / k
    total = compute + gather + serial
    printf "model for %d replicates on rows1000: c = %.3g s a replicate on one thread\n", r, c
    printf "  one node of %d threads:  %.0f s (%.1f min)\n", k, alone + serial, (alone + serial) / 60
    printf "  %d nodes of %d threads: replicates %.1f s + gathering %.2f s (%.0f MB) + rank 0 alone <= %.1f s = %.1f s\n",
        p, k, compute, gather, 32 * r / 1e6, serial, total
    printf "  speedup at least %.0f of an ideal %d; with S taken as nothing, %.1f s, speedup %.0f\n",
        (alone + serial) / total, p, compute + gather, alone / (compute + gather)
    if (sort7 != "") {
        sorts = int((4 + k - 1) / k) * sort7 * (r / 1e7) * (log(r) / log(1e7))
        printf "  with S the measured sorts (%d after one another, %.1f s): %.1f s, speedup %.0f (efficiency %.0f%%)\n",
            int((4 + k - 1) / k), sorts, compute + gather + sorts, (alone + sorts) / (compute + gather + sorts),
            100 * (alone + sorts) / (compute + gather + sorts) / p
    }
}'
