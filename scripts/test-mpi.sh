#!/usr/bin/env bash
# Builds raffletest with MPI (the mpi preset) and checks it under a real
# mpirun: at 1, 2 and 3 ranks (more ranks than processors allowed), a run
# with its own raffledata.txt and a batch of three data files give byte for
# byte the files and console text of the same build run alone, whatever the
# threads of each rank; a refused option or data file is reported once; a
# rank killed mid-run ends the run with a non-zero status and leaves the old
# results.txt as it was.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$source_dir"
source scripts/lib/packages.sh
need_packages g++ cmake make nlohmann-json3-dev openmpi-bin libopenmpi-dev
cmake --preset mpi >/dev/null
cmake --build --preset mpi -j2
program="$source_dir/build/mpi/raffletest"

if [[ $(id -u) == 0 ]]; then
    export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
ranks() {  # ranks N ARGUMENT...: the program on N ranks
    local count=$1
    shift
    mpirun --oversubscribe -np "$count" "$program" "$@"
}

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
same_files() {  # same_files EXPECTED_DIR ACTUAL_DIR: every file alike, none missing or extra
    if ! diff -r "$1" "$2" >/dev/null; then
        fail "$2 differs from $1:"
        diff -r "$1" "$2" | head -n 20 >&2 || true
    fi
}

# The data: the example (12 rows), a two-row ridge, and 1000 rows of 1000
# trials; replicate counts that no rank count divides.
mkdir "$scratch/data"
cp examples/raffledata.txt "$scratch/data/example.txt"
cp tests/fixtures/ridge_two_rows/raffledata.txt "$scratch/data/ridge.txt"
cp tests/fixtures/fair_1000_by_1000/raffledata.txt "$scratch/data/fair.txt"

# One data set: the run in a directory of its own, with every file the
# options write beside results.txt (JSON aside: it tells the run's time).
single_run() {  # single_run DIR RANKS THREADS GENERATOR
    local dir=$1 count=$2 threads=$3 generator=$4
    mkdir -p "$dir"
    cp "$scratch/data/example.txt" "$dir/raffledata.txt"
    local options=(-C "$dir" --seed 4242 --replicates 3001 --threads "$threads" --generator "$generator"
                   --free-r-test --samples samples.csv --plot plot.svg --summary --no-wait)
    if [[ $count == 0 ]]; then
        "$program" "${options[@]}" >"$dir/console.out" 2>"$dir/console.err"
    else
        ranks "$count" "${options[@]}" >"$dir/console.out" 2>"$dir/console.err"
    fi
}
batch_run() {  # batch_run DIR RANKS THREADS
    local dir=$1 count=$2 threads=$3
    mkdir -p "$dir/out"
    local options=(-C "$scratch/data" --seed 99 --replicates 1001 --threads "$threads" --free-r-test
                   --table "$dir/table.csv" --output-dir "$dir/out" example.txt ridge.txt fair.txt)
    if [[ $count == 0 ]]; then
        "$program" "${options[@]}" >"$dir/console.out" 2>"$dir/console.err"
    else
        ranks "$count" "${options[@]}" >"$dir/console.out" 2>"$dir/console.err"
    fi
}

for generator in classic precise; do
    single_run "$scratch/alone-$generator" 0 2 "$generator"
    for count in 1 2 3; do
        for threads in 1 2; do
            dir="$scratch/np$count-threads$threads-$generator"
            single_run "$dir" "$count" "$threads" "$generator" || fail "the run at $count ranks stopped with $?"
            same_files "$scratch/alone-$generator" "$dir"
        done
    done
done
echo "one data set: alike at 1, 2 and 3 ranks"

batch_run "$scratch/batch-alone" 0 2
for count in 1 2 3; do
    batch_run "$scratch/batch-np$count" "$count" 1 || fail "the batch at $count ranks stopped with $?"
    same_files "$scratch/batch-alone" "$scratch/batch-np$count"
done
echo "a batch of three files: alike at 1, 2 and 3 ranks"

# A refusal: told once, by rank 0, with the program's status, every rank ended.
refusal_check() {  # refusal_check STATUS MESSAGE ARGUMENT...
    local expected_status=$1 message=$2 status=0
    shift 2
    ranks 3 "$@" >"$scratch/refusal.out" 2>"$scratch/refusal.err" || status=$?
    [[ $status == "$expected_status" ]] || fail "$* at 3 ranks: status $status, not $expected_status"
    local told
    told="$(grep -cF -- "$message" "$scratch/refusal.err" "$scratch/refusal.out" | awk -F: '{sum += $2} END {print sum}')"
    [[ $told == 1 ]] || fail "$* at 3 ranks: '$message' told $told times"
}
mkdir "$scratch/empty"
refusal_check 2 "invalid value '0' for --replicates" --replicates 0 --no-wait
refusal_check 1 "Cannot open raffledata.txt" -C "$scratch/empty" --no-wait
refusal_check 1 "Cannot open missing.txt" -C "$scratch/data" --seed 1 --replicates 50 missing.txt ridge.txt
echo "refusals: told once, every rank ended"

# A rank killed mid-run: mpirun ends the run with a non-zero status and says
# which rank died; the results.txt of an earlier run is left as it was.
killed="$scratch/killed"
mkdir "$killed"
cp "$scratch/data/fair.txt" "$killed/raffledata.txt"
echo "the results of an earlier run" >"$killed/results.txt"
cp "$killed/results.txt" "$killed/results.before"
ranks 2 -C "$killed" --seed 5 --replicates 40000 --threads 1 --no-wait \
    >"$killed/console.out" 2>"$killed/console.err" &
launcher=$!
rank_one=""
for _ in $(seq 100); do  # rank 1's process: a child of mpirun with its rank in its environment
    for child in $(pgrep -P "$launcher" 2>/dev/null; pgrep -P "$(pgrep -P "$launcher" | head -n 1)" 2>/dev/null); do
        if tr '\0' '\n' <"/proc/$child/environ" 2>/dev/null | grep -qx 'OMPI_COMM_WORLD_RANK=1'; then
            rank_one=$child
        fi
    done
    [[ -n $rank_one ]] && break
    sleep 0.1
done
status=0
if [[ -z $rank_one ]]; then
    fail "rank 1 of the run to be killed was not found"
    kill "$launcher" 2>/dev/null || true
else
    sleep 1  # into the replicates
    kill -KILL "$rank_one"
fi
wait "$launcher" || status=$?
[[ $status != 0 ]] || fail "a run with a killed rank ended with status 0"
cmp -s "$killed/results.txt" "$killed/results.before" || fail "a run with a killed rank replaced results.txt"
grep -q 'rank 1 .*signal 9' "$killed/console.err" || fail "a run with a killed rank did not say so: $(cat "$killed/console.err")"
echo "a killed rank: status $status, results.txt as it was"

if [[ $failures != 0 ]]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "all MPI checks passed"
