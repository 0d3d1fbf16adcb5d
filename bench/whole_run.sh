#!/usr/bin/env bash
# Wall time of whole raffletest runs: the real release executable on several
# data sets, each run in a scratch directory with no controlling terminal so
# that the final key wait returns at once (100000 replicates, every
# processor). With -b COMMIT the same runs are made with a build of that
# commit, side by side, and their ratio is shown; the printed results must be
# the same, and the script says so for each set.
#
# Data sets (their content is fixed):
#   example     examples/raffledata.txt
#   rows5       5 rows, 20-60 trials, quantities 0.5-6
#   rows30      30 rows, 20-60 trials, quantities 0.5-6
#   rows400     400 rows, 10-100 trials, quantities 0.01-100 (log-uniform)
#   rows1000    1000 rows, 10-100 trials, quantities 0.01-100 (log-uniform)
#   fair1000    tests/fixtures/fair_1000_by_1000: 1000 rows of 1000 trials
#   wide1000    1000 rows, 1-1000 trials, quantities 1e-30-1e30 (log-uniform)
#   ridge       tests/fixtures/ridge_two_rows: two rows with nearly equal ratios
# The generated ones come from bench/generate_data.sh with fixed seeds.
#
# Both builds read the same clock, pinned with faketime (Debian's faketime,
# installed when missing and the script runs as root), so they use the same
# seed and must print the same results.
#
# For each set the script also reports the fits that the search's evaluation
# limit stopped (from the run's warning), the row evaluations of the run (the
# fits' objective evaluations times the rows they sum, estimated from the
# fits of 2000 replicates with raffle_fit_evaluations), the new build's time
# per million row evaluations, and its peak memory.
#
# Usage: bench/whole_run.sh [-n REPEATS] [-b COMMIT] [SET ...]
#   REPEATS defaults to 1; the fastest of the repeats is shown.
#   The base build skips fair1000, wide1000 and ridge when it is f82e979 or
#   older: those took from half an hour to hours there.
#   A base that has only the classic random source (no --generator option)
#   is compared with the new build run with --generator classic, since the
#   new build takes the precise source where the classic stream would wrap.
set -euo pipefail

repeats=1
base=""
while getopts "n:b:" option; do
    case $option in
        n) repeats=$OPTARG ;;
        b) base=$OPTARG ;;
        *) echo "usage: $0 [-n REPEATS] [-b COMMIT] [SET ...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if ! [[ $repeats =~ ^[1-9][0-9]*$ ]]; then
    echo "REPEATS must be a positive whole number" >&2
    exit 2
fi
sets=("$@")
if [[ ${#sets[@]} -eq 0 ]]; then
    sets=(example rows5 rows30 rows400 rows1000 fair1000 wide1000 ridge)
fi

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
executable=$source_dir/build/release/raffletest
evaluations_tool=$source_dir/build/release/bench/raffle_fit_evaluations

(
    cd "$source_dir"
    if [[ ! -f build/release/CMakeCache.txt ]]; then cmake --preset release >/dev/null; fi
    cmake --build --preset release -j2 --target raffletest raffle_fit_evaluations >/dev/null
)

if ! command -v faketime >/dev/null; then
    if [[ $(id -u) -eq 0 ]]; then
        apt-get install -y -q faketime >/dev/null
    else
        echo "faketime is missing: apt-get install faketime" >&2
        exit 1
    fi
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/raffle_whole_run.XXXXXX")
cleanup() {
    if [[ -n $base ]]; then git -C "$source_dir" worktree remove --force "$scratch/base-source" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT

base_executable=""
if [[ -n $base ]]; then
    git -C "$source_dir" worktree add -q --detach "$scratch/base-source" "$base"
    cmake -S "$scratch/base-source" -B "$scratch/base-build" -DCMAKE_BUILD_TYPE=Release \
        -DRAFFLE_BUILD_TESTS=OFF -DRAFFLE_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$scratch/base-build" -j2 --target raffletest >/dev/null
    base_executable=$scratch/base-build/raffletest
fi
new_options=()
if [[ -n $base_executable ]] && ! "$base_executable" --help 2>/dev/null | grep -q -- --generator; then
    new_options=(--generator classic)
fi

make_set() {  # make_set NAME DIRECTORY
    local generate=$source_dir/bench/generate_data.sh
    case $1 in
        example) cp "$source_dir/examples/raffledata.txt" "$2/" ;;
        rows5) "$generate" 5 20 60 0.5 6 lin 20240601 >"$2/raffledata.txt" ;;
        rows30) "$generate" 30 20 60 0.5 6 lin 20240601 >"$2/raffledata.txt" ;;
        rows400) "$generate" 400 10 100 0.01 100 log 4 >"$2/raffledata.txt" ;;
        rows1000) "$generate" 1000 10 100 0.01 100 log 5 >"$2/raffledata.txt" ;;
        fair1000) cp "$source_dir/tests/fixtures/fair_1000_by_1000/raffledata.txt" "$2/" ;;
        wide1000) "$generate" 1000 1 1000 1e-30 1e30 log 20261216 >"$2/raffledata.txt" ;;
        ridge) cp "$source_dir/tests/fixtures/ridge_two_rows/raffledata.txt" "$2/" ;;
        *) echo "unknown data set: $1" >&2; exit 2 ;;
    esac
}

# time_run EXECUTABLE DIRECTORY [OPTION...]: the fastest wall time of the repeats in
# seconds, with the peak memory in MB of the last run; leaves console.txt and
# results.txt in the directory.
time_run() {
    local best="" peak=""
    for ((run = 1; run <= repeats; run++)); do
        rm -f "$2/results.txt"
        local start end status=0
        start=$(date +%s%N)
        (cd "$2" && setsid -w /usr/bin/time -f %M -o memory.txt faketime -f "@2026-01-01 00:00:00" "$1" "${@:3}" \
            </dev/null >console.txt 2>warnings.txt) ||
            status=$?
        end=$(date +%s%N)
        if [[ $status -ne 0 || ! -f $2/results.txt ]]; then
            echo "run in $2 ended with status $status" >&2
            exit 1
        fi
        local seconds
        seconds=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.2f", ns / 1e9 }')
        if [[ -z $best ]] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
        peak=$(awk '{ printf "%.1f", $1 / 1024 }' "$2/memory.txt")
    done
    echo "$best $peak"
}

printf '%-9s %5s %8s %11s %9s %9s %7s %11s %8s %8s  %s\n' \
    "data set" rows trials "row evals" "new s" "base s" ratio "s per 1e6" "peak MB" "limited" "results"
for name in "${sets[@]}"; do
    directory=$scratch/$name
    mkdir -p "$directory"
    make_set "$name" "$directory"
    read -r rows trials < <(awk 'NR == 1 { N = $3 } NR > 1 && NR <= N + 1 { t += $3 + $4 }
                                 END { print N, t }' "$directory/raffledata.txt")
    # Mean evaluations per fit over 2000 replicates, times the rows summed
    # (rows with trials), times the run's 200001 fits.
    mean=$("$evaluations_tool" "$directory" 2000 | awk '{ for (i = 1; i <= NF; i++) if ($i == "mean") print $(i + 1) }')
    summed=$(awk 'NR == 1 { N = $3 } NR > 1 && NR <= N + 1 && $3 + $4 > 0 && $1 > 0 && $2 > 0 { s++ }
                  END { print s + 0 }' "$directory/raffledata.txt")
    row_evaluations=$(awk -v m="$mean" -v s="$summed" 'BEGIN { printf "%.3g", 200001 * m * s }')

    read -r new_seconds peak < <(time_run "$executable" "$directory" "${new_options[@]}")
    cp "$directory/console.txt" "$directory/new-console.txt"
    cp "$directory/warnings.txt" "$directory/new-warnings.txt"
    base_seconds="-" ratio="-" same="-"
    skip_base=0
    if [[ -n $base_executable && ($name == fair1000 || $name == wide1000 || $name == ridge) ]] &&
        git -C "$source_dir" merge-base --is-ancestor "$base" f82e979 2>/dev/null; then
        skip_base=1
    fi
    if [[ -n $base_executable && $skip_base -eq 0 ]]; then
        read -r base_seconds _ < <(time_run "$base_executable" "$directory")
        ratio=$(awk -v a="$base_seconds" -v b="$new_seconds" 'BEGIN { printf "%.2f", a / b }')
        if cmp -s "$directory/console.txt" "$directory/new-console.txt"; then same=same; else same=DIFFERENT; fi
    fi
    per_million=$(awk -v s="$new_seconds" -v r="$row_evaluations" 'BEGIN { printf "%.4f", s / (r / 1e6) }')
    # Fits the new build's search limit stopped, from its warning.
    limited=$(awk '/fits stopped at the limit/ { print $2 }' "$directory/new-warnings.txt")
    printf '%-9s %5d %8d %11s %9s %9s %7s %11s %8s %8s  %s\n' "$name" "$rows" "$trials" "$row_evaluations" \
        "$new_seconds" "$base_seconds" "$ratio" "$per_million" "$peak" "${limited:-0}" "$same"
done
