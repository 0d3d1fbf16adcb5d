#!/usr/bin/env bash
# Wall time of whole raffletest runs: the real release executable on a few
# data sets, each run in a scratch directory with no controlling terminal so
# that the final key wait returns at once. The replicate loop is fixed at
# 100000 replicates, so this is the time a user waits.
#
# Data sets: examples/raffledata.txt when it exists, and two generated sets
# (5 and 30 rows, 20-60 trials per row, quantities 0.5-6, header "1 1 N"),
# whose content is fixed: a 32-bit linear congruential generator in awk with a
# fixed seed, so any awk gives the same file.
#
# Usage: bench/whole_run.sh [-n REPEATS]   (REPEATS defaults to 1)
# Builds the release preset first when needed; leaves no files in the checkout
# beyond that build.
set -euo pipefail

repeats=1
while getopts "n:" option; do
    case $option in
        n) repeats=$OPTARG ;;
        *) echo "usage: $0 [-n REPEATS]" >&2; exit 2 ;;
    esac
done
if ! [[ $repeats =~ ^[1-9][0-9]*$ ]]; then
    echo "REPEATS must be a positive whole number" >&2
    exit 2
fi

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
executable=$source_dir/build/release/raffletest

(
    cd "$source_dir"
    if [[ ! -f build/release/CMakeCache.txt ]]; then cmake --preset release >/dev/null; fi
    cmake --build --preset release -j2 --target raffletest >/dev/null
)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/raffle_whole_run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# generate_data ROWS SEED: a data file on standard output.
generate_data() {
    awk -v rows="$1" -v seed="$2" '
        function draw() {  # 0 .. 32767, the generator of the program itself
            state = (state * 214013 + 2531011) % 4294967296
            return int(state / 65536) % 32768
        }
        BEGIN {
            state = seed
            printf "1 1 %d\n", rows
            for (i = 0; i < rows; i++) {
                x = 0.5 + 5.5 * draw() / 32767
                y = 0.5 + 5.5 * draw() / 32767
                n = 20 + draw() % 41
                p = x / (x + y)  # the fair raffle (1, 1)
                a = 0
                for (j = 0; j < n; j++) if (draw() / 32768 < p) a++
                printf "%.3f %.3f %d %d\n", x, y, a, n - a
            }
        }'
}

names=()
if [[ -f $source_dir/examples/raffledata.txt ]]; then
    mkdir "$scratch/example"
    cp "$source_dir/examples/raffledata.txt" "$scratch/example/"
    names+=(example)
fi
for rows in 5 30; do
    mkdir "$scratch/rows$rows"
    generate_data "$rows" 20240601 >"$scratch/rows$rows/raffledata.txt"
    names+=("rows$rows")
done

printf '%-10s %5s %7s %4s %10s  %s\n' "data set" rows trials run "wall s" outcome
for name in "${names[@]}"; do
    directory=$scratch/$name
    read -r rows trials < <(awk 'NR == 1 { N = $3 } NR > 1 && NR <= N + 1 { t += $3 + $4 }
                                 END { print N, t }' "$directory/raffledata.txt")
    for ((run = 1; run <= repeats; run++)); do
        rm -f "$directory/results.txt"
        start=$(date +%s%N)
        status=0
        (cd "$directory" && setsid -w "$executable" </dev/null >console.txt 2>&1) || status=$?
        end=$(date +%s%N)
        outcome="exit $status"
        [[ -f $directory/results.txt ]] || outcome="$outcome, no results.txt"
        printf '%-10s %5d %7d %4d %10.2f  %s\n' "$name" "$rows" "$trials" "$run" \
            "$(awk -v ns=$((end - start)) 'BEGIN { print ns / 1e9 }')" "$outcome"
    done
done
