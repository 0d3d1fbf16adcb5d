#!/usr/bin/env bash
# Writes every output of a fixed set of runs of PROGRAM into OUT_DIR, one
# directory per run, so that two builds (before and after a change that must
# not change any output) can be compared byte for byte with `diff -r`:
#
#     scripts/output-corpus.sh /tmp/old/raffletest /tmp/corpus-old
#     scripts/output-corpus.sh build/ci/raffletest /tmp/corpus-new
#     diff -r /tmp/corpus-old /tmp/corpus-new && echo same
#
# The runs: the three golden data sets, the example, the 1000 x 1000 fixture,
# a 30-row set and a set on which the default rule takes the precise source, each with and without --free-r-test and with each random
# source, writing results.txt, checkdata.txt, the console's two streams, the
# JSON document, the samples' CSV, the SVG plot and the summary; a batch of
# them with --table and --json (JSON Lines); the same batch with --output-dir;
# a table split --by groups; a one-file batch (its JSON document). The JSON's
# wall_time_seconds is replaced by 0, as it tells the run's time. Each run
# uses 4 threads and few replicates, so the corpus takes about a minute.
#
# Usage: scripts/output-corpus.sh PROGRAM OUT_DIR
set -euo pipefail
if [[ $# -ne 2 ]]; then
    echo "usage: $0 PROGRAM OUT_DIR" >&2
    exit 2
fi
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$(realpath "$1")"
out="$2"
mkdir -p "$out"
out="$(realpath "$out")"

data="$out/.data"
mkdir -p "$data"
for name in fair_raffle weighted_raffle zero_exponent; do
    cp "$source_dir/tests/golden/$name/raffledata.txt" "$data/$name.txt"
done
cp "$source_dir/examples/raffledata.txt" "$data/example.txt"
cp "$source_dir/tests/fixtures/fair_1000_by_1000/raffledata.txt" "$data/fair1000.txt"
"$source_dir/bench/generate_data.sh" 30 5 40 0.01 100 log 7 >"$data/rows30.txt"
# Rows of many trials and far apart quantities, on which the default rule
# takes the precise source.
"$source_dir/bench/generate_data.sh" 8 20000 200000 0.001 1000 log 3 >"$data/coarse.txt"

# The JSON's time of the run, which differs from run to run, as 0.
steady_json() {
    sed -E 's/"wall_time_seconds": ?[-0-9.e+]+/"wall_time_seconds": 0/g' "$1" >"$1.tmp" && mv "$1.tmp" "$1"
}

one_run() {  # one_run NAME DATA REPLICATES OPTION...
    local name=$1 file=$2 replicates=$3
    shift 3
    local dir="$out/$name"
    mkdir -p "$dir"
    cp "$data/$file" "$dir/raffledata.txt"
    local status=0
    "$program" -C "$dir" --seed 4242 --replicates "$replicates" --threads 4 --no-wait \
        --json report.json --samples samples.csv --plot plot.svg --summary "$@" \
        >"$dir/console.out" 2>"$dir/console.err" </dev/null || status=$?
    echo "$status" >"$dir/status"
    [[ -f $dir/report.json ]] && steady_json "$dir/report.json"
    return 0
}

for file in fair_raffle weighted_raffle zero_exponent example rows30 coarse fair1000; do
    replicates=10001
    [[ $file == fair1000 ]] && replicates=1000
    for generator in classic precise; do
        one_run "$file-$generator" "$file.txt" "$replicates" --generator "$generator"
        one_run "$file-$generator-free-r" "$file.txt" "$replicates" --generator "$generator" --free-r-test
    done
    one_run "$file-default" "$file.txt" "$replicates"
done

# 1800 replicates of the fixture's 10^6 trials fit in the classic source's
# period under two nulls, not under three: the default rule turns to the
# precise source with --free-r-test alone.
one_run fair1000-wraps fair1000.txt 1800
one_run fair1000-wraps-free-r fair1000.txt 1800 --free-r-test

# The goldens as the program runs them: the seed, no options but --no-wait.
for name in fair_raffle weighted_raffle zero_exponent; do
    dir="$out/golden-$name"
    mkdir -p "$dir"
    cp "$data/$name.txt" "$dir/raffledata.txt"
    status=0
    "$program" -C "$dir" --seed "$(cat "$source_dir/tests/golden/$name/seed.txt")" --no-wait \
        >"$dir/console.out" 2>"$dir/console.err" </dev/null || status=$?
    echo "$status" >"$dir/status"
done

batch_run() {  # batch_run NAME OPTION... (run in the data directory)
    local name=$1
    shift
    local dir="$out/$name"
    mkdir -p "$dir"
    local status=0
    (cd "$data" && "$program" --seed 77 --replicates 5001 --threads 4 "$@") \
        >"$dir/console.out" 2>"$dir/console.err" </dev/null || status=$?
    echo "$status" >"$dir/status"
    for json in "$dir"/*.json "$dir"/*.jsonl; do
        [[ -f $json ]] && steady_json "$json"
    done
    return 0
}
files=(fair_raffle.txt weighted_raffle.txt zero_exponent.txt example.txt rows30.txt coarse.txt)
batch_run batch --table "$out/batch/table.csv" --json "$out/batch/lines.jsonl" "${files[@]}"
batch_run batch-free-r --free-r-test --table "$out/batch-free-r/table.csv" --json "$out/batch-free-r/lines.jsonl" \
    --summary "${files[@]}"
batch_run batch-precise --generator precise --table - --summary "${files[@]}"
batch_run batch-outputs --output-dir "$out/batch-outputs/each" --samples "$out/batch-outputs/{name}.csv" \
    --plot "$out/batch-outputs/{name}.svg" "${files[@]}"
batch_run batch-one --json "$out/batch-one/one.json" --free-r-test rows30.txt

# A table with groups: the 30 rows split into three by a column of its own.
awk 'NR == 1 { print "group,x,y,a,b"; next } { print (NR % 3) "," $1 "," $2 "," $3 "," $4 }' \
    "$data/rows30.txt" >"$data/grouped.csv"
batch_run by-groups --by group --table "$out/by-groups/table.csv" --json "$out/by-groups/lines.jsonl" \
    --samples "$out/by-groups/{name}.csv" --plot "$out/by-groups/{name}.svg" --summary --free-r-test grouped.csv
rm -rf "$data"
