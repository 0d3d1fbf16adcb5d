#!/usr/bin/env bash
# The Newton fit against R's glm.fit: estimates and time per fit, one thread
# each, pinned to one processor. For each data set the program's fits
# (build/release/bench/raffle_newton_glm) and glm.fit (bench/newton_glm.R)
# see the same rows, the quantities as the single-precision values the
# program holds. The table gives the relative differences of r and t from
# glm.fit run to convergence (epsilon 1e-15) and with its default control
# (epsilon 1e-8), and the time per fit of a parametric bootstrap under the
# fit: the program's Newton fits and simplex side by side (the widest kernel
# this processor runs), glm.fit with its default control, and their ratio.
#
# Data sets:
#   rows30     bench/generate_data.sh 30 20 60 0.5 6 lin 20240601 (as bench/whole_run.sh's)
#   fair1000   tests/fixtures/fair_1000_by_1000: 1000 rows of 1000 trials
#   rows5000   bench/generate_data.sh 5000 500 1500 0.5 60 lin 5000
#
# Usage: bench/newton_glm.sh [-c CPU] [-n REPLICATES_PER_1000_ROWS]
#   CPU defaults to 2; replicates are 200000 / max(rows, 1000) x 1000 / 1000,
#   i.e. REPLICATES_PER_1000_ROWS (default 2000) scaled to the rows.
# Needs a release build (cmake --preset release && cmake --build --preset release)
# and Rscript.
set -euo pipefail

cpu=2
per_thousand=2000
while getopts "c:n:" option; do
    case $option in
        c) cpu=$OPTARG ;;
        n) per_thousand=$OPTARG ;;
        *) echo "usage: $0 [-c CPU] [-n REPLICATES_PER_1000_ROWS]" >&2; exit 2 ;;
    esac
done

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool=$source_dir/build/release/bench/raffle_newton_glm
if [[ ! -x $tool ]]; then
    echo "$tool is missing: cmake --preset release && cmake --build --preset release" >&2
    exit 1
fi
command -v Rscript >/dev/null || { echo "Rscript is missing (apt-get install r-base-core)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

make_set() {
    case $1 in
        rows30) bash "$source_dir/bench/generate_data.sh" 30 20 60 0.5 6 lin 20240601 ;;
        fair1000) cat "$source_dir/tests/fixtures/fair_1000_by_1000/raffledata.txt" ;;
        rows5000) bash "$source_dir/bench/generate_data.sh" 5000 500 1500 0.5 60 lin 5000 ;;
    esac
}

relative() { awk -v a="$1" -v b="$2" 'BEGIN { d = (a - b) / b; if (d < 0) d = -d; printf "%.1e", d }'; }

printf "%-9s %9s %9s %9s %9s | %10s %10s %10s | %8s %8s\n" set "r:tight" "t:tight" "r:default" "t:default" \
    "newton_us" "simplex_us" "glm_us" "glm/newt" "glm/simp"
for set in rows30 fair1000 rows5000; do
    make_set $set >"$scratch/$set.txt"
    rows=$(head -1 "$scratch/$set.txt" | awk '{ print $3 }')
    replicates=$(( per_thousand * 1000 / (rows > 1000 ? rows : 1000) ))
    (( rows < 1000 )) && replicates=$(( per_thousand * 10 ))
    taskset -c "$cpu" "$tool" "$scratch/$set.txt" "$scratch/$set.rows" "$replicates" >"$scratch/$set.program"
    OPENBLAS_NUM_THREADS=1 taskset -c "$cpu" Rscript "$source_dir/bench/newton_glm.R" "$scratch/$set.rows" \
        "$replicates" >"$scratch/$set.glm"
    read -r _ newton_r newton_t _ < <(grep '^newton ' "$scratch/$set.program")
    read -r _ newton_us _ < <(grep '^newton_time ' "$scratch/$set.program")
    read -r _ simplex_us _ < <(grep '^simplex_time ' "$scratch/$set.program")
    read -r _ tight_r tight_t _ < <(grep '^glm_tight ' "$scratch/$set.glm")
    read -r _ default_r default_t _ < <(grep '^glm_default ' "$scratch/$set.glm")
    read -r _ glm_us _ < <(grep '^glm_time ' "$scratch/$set.glm")
    printf "%-9s %9s %9s %9s %9s | %10s %10s %10s | %8s %8s\n" $set \
        "$(relative "$newton_r" "$tight_r")" "$(relative "$newton_t" "$tight_t")" \
        "$(relative "$newton_r" "$default_r")" "$(relative "$newton_t" "$default_t")" \
        "$newton_us" "$simplex_us" "$glm_us" \
        "$(awk -v g="$glm_us" -v n="$newton_us" 'BEGIN { printf "%.0f", g / n }')" \
        "$(awk -v g="$glm_us" -v n="$simplex_us" 'BEGIN { printf "%.1f", g / n }')"
    sed 's/^/    /' "$scratch/$set.program" "$scratch/$set.glm" >>"$scratch/details"
done
echo
echo "details (estimates: r t iterations; times: microseconds per fit, passes or evaluations or iterations per fit):"
cat "$scratch/details"
