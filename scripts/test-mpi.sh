#!/usr/bin/env bash
# Builds raffletest with MPI (the mpi preset) and checks it under a real
# mpirun: at 1, 2 and 3 ranks (more ranks than processors allowed), a run
# with its own raffledata.txt, a batch whose files the ranks share and a
# batch with fewer files than ranks (each file's replicates shared) give
# byte for byte the files and console text of the same build run alone,
# whatever the threads of each rank; a refused option or data file is
# reported once; a rank killed mid-run, of one data set or of a batch, ends
# the run with a non-zero status and leaves the old results as they were.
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
        diff -r "$1" "$2" | head -n 20 | cut -c 1-300 >&2 || true
    fi
}

# The data: the example (12 rows), a two-row ridge, and 1000 rows of 1000
# trials; replicate counts that no rank count divides.
mkdir "$scratch/data"
cp examples/raffledata.txt "$scratch/data/example.txt"
cp tests/fixtures/ridge_two_rows/raffledata.txt "$scratch/data/ridge.txt"
cp tests/fixtures/fair_1000_by_1000/raffledata.txt "$scratch/data/fair.txt"
bench/generate_data.sh 30 5 40 0.01 100 log 7 >"$scratch/data/small.txt"
printf '1 1 2\n1 2\n' >"$scratch/data/refused.txt"  # a row short

# One data set: the run in a directory of its own, with every file the
# options write beside results.txt (JSON aside: it tells the run's time).
single_run() {  # single_run DIR RANKS THREADS GENERATOR [ARGUMENT...]
    local dir=$1 count=$2 threads=$3 generator=$4
    shift 4
    mkdir -p "$dir"
    cp "$scratch/data/example.txt" "$dir/raffledata.txt"
    local options=(-C "$dir" --seed 4242 --replicates 3001 --threads "$threads" --generator "$generator"
                   --free-r-test --samples samples.csv --plot plot.svg --summary --no-wait "$@")
    if [[ $count == 0 ]]; then
        "$program" "${options[@]}" >"$dir/console.out" 2>"$dir/console.err"
    else
        ranks "$count" "${options[@]}" >"$dir/console.out" 2>"$dir/console.err"
    fi
}
# A batch: its table, JSON Lines (without the time they tell), the files of
# --output-dir, the console text and the status, all in DIR. mpirun's own
# box on a rank's status other than 0 is left out.
batch_run() {  # batch_run DIR RANKS THREADS DATAFILE...
    local dir=$1 count=$2 threads=$3 status=0
    shift 3
    mkdir -p "$dir/out"
    local options=(-C "$scratch/data" --seed 99 --replicates 1001 --threads "$threads" --free-r-test
                   --table "$dir/table.csv" --json "$dir/lines.json" --output-dir "$dir/out" "$@")
    if [[ $count == 0 ]]; then
        "$program" "${options[@]}" >"$dir/console.out" 2>"$dir/console.err" || status=$?
    else
        ranks "$count" "${options[@]}" >"$dir/console.out" 2>"$dir/console.err" || status=$?
    fi
    echo "$status" >"$dir/status"
    sed -i -E 's/"wall_time_seconds":[^,]*,//' "$dir/lines.json"
    sed -i '/^-\{20,\}$/,/^-\{20,\}$/d' "$dir/console.err"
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

# Newton's fits: the job's plan carries the method to every rank, so the
# replicates drawn elsewhere are fitted as rank 0 fits its own.
single_run "$scratch/alone-newton" 0 2 classic --fit newton
for count in 2 3; do
    dir="$scratch/np$count-newton"
    single_run "$dir" "$count" 1 classic --fit newton || fail "the --fit newton run at $count ranks stopped with $?"
    same_files "$scratch/alone-newton" "$dir"
done
grep -q "fits by Newton's method" "$scratch/alone-newton/console.out" || fail "the --fit newton run did not say so"
cmp -s "$scratch/alone-classic/samples.csv" "$scratch/alone-newton/samples.csv" &&
    fail "the --fit newton run has the simplex's samples"
echo "one data set, --fit newton: alike at 1, 2 and 3 ranks"

# Four files that load and one refused: at 2 and 3 ranks each rank draws
# whole files. The JSON tells each file's threads and blocks, the drawing
# rank's, so each thread count has its own run alone.
shared_files=(example.txt refused.txt ridge.txt small.txt fair.txt)
for threads in 1 2; do
    batch_run "$scratch/files-alone-threads$threads" 0 "$threads" "${shared_files[@]}"
    for count in 1 2 3; do
        dir="$scratch/files-np$count-threads$threads"
        batch_run "$dir" "$count" "$threads" "${shared_files[@]}"
        same_files "$scratch/files-alone-threads$threads" "$dir"
    done
done
[[ $(cat "$scratch/files-alone-threads1/status") == 1 ]] || fail "a batch with a refused file did not end with status 1"
grep -q '^refused.txt' "$scratch/files-alone-threads1/console.err" || fail "the refused file was not told"
echo "a batch of five files, the ranks sharing them: alike at 1, 2 and 3 ranks"

# Fewer files than ranks: each file's replicates shared among the ranks,
# whose JSON tells rank 0's own share; the rest alike.
batch_run "$scratch/few-alone" 0 1 ridge.txt fair.txt
batch_run "$scratch/few-np3" 3 1 ridge.txt fair.txt
rm "$scratch/few-alone/lines.json" "$scratch/few-np3/lines.json"
same_files "$scratch/few-alone" "$scratch/few-np3"
echo "a batch of two files at 3 ranks, each file's replicates shared: alike"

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
# which rank died; the results of an earlier run are left as they were.
kill_rank_one() {  # kill_rank_one DIR ARGUMENT...: the program on 2 ranks, rank 1 killed a second in
    local dir=$1 launcher rank_one="" status=0
    shift
    ranks 2 "$@" >"$dir/console.out" 2>"$dir/console.err" &
    launcher=$!
    for _ in $(seq 100); do  # rank 1's process: a child of mpirun with its rank in its environment
        for child in $(pgrep -P "$launcher" 2>/dev/null; pgrep -P "$(pgrep -P "$launcher" | head -n 1)" 2>/dev/null); do
            if tr '\0' '\n' <"/proc/$child/environ" 2>/dev/null | grep -qx 'OMPI_COMM_WORLD_RANK=1'; then
                rank_one=$child
            fi
        done
        [[ -n $rank_one ]] && break
        sleep 0.1
    done
    if [[ -z $rank_one ]]; then
        fail "rank 1 of the run to be killed was not found"
        kill "$launcher" 2>/dev/null || true
    else
        sleep 1  # into the replicates
        kill -KILL "$rank_one"
    fi
    wait "$launcher" || status=$?
    [[ $status != 0 ]] || fail "a run with a killed rank ended with status 0"
    grep -q 'rank 1 .*signal 9' "$dir/console.err" || fail "a run with a killed rank did not say so: $(cat "$dir/console.err")"
    echo "a killed rank: status $status"
}

killed="$scratch/killed"
mkdir "$killed"
cp "$scratch/data/fair.txt" "$killed/raffledata.txt"
echo "the results of an earlier run" >"$killed/results.txt"
cp "$killed/results.txt" "$killed/results.before"
kill_rank_one "$killed" -C "$killed" --seed 5 --replicates 40000 --threads 1 --no-wait
cmp -s "$killed/results.txt" "$killed/results.before" || fail "a run with a killed rank replaced results.txt"

# In a batch whose files the ranks share, rank 1 draws the second file (of
# the same cost as the first): the first file's results and its row of the
# table may be written, the second's never.
killed_batch="$scratch/killed-batch"
mkdir -p "$killed_batch/out"
cp "$scratch/data/fair.txt" "$scratch/data/fair-again.txt"
echo "the table of an earlier batch" >"$killed_batch/table.csv"
cp "$killed_batch/table.csv" "$killed_batch/table.before"
kill_rank_one "$killed_batch" -C "$scratch/data" --seed 5 --replicates 40000 --threads 1 \
    --table "$killed_batch/table.csv" --output-dir "$killed_batch/out" fair.txt fair-again.txt
if ! cmp -s "$killed_batch/table.csv" "$killed_batch/table.before"; then
    [[ $(wc -l <"$killed_batch/table.csv") == 2 && $(sed -n 2p "$killed_batch/table.csv") == fair.txt,* ]] ||
        fail "a batch with a killed rank left a table other than the earlier one or the first file's row"
fi
[[ ! -e $killed_batch/out/fair-again.results.txt ]] || fail "a batch with a killed rank wrote the killed rank's results"

if [[ $failures != 0 ]]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "all MPI checks passed"
