#!/usr/bin/env bash
# Where the t estimates of the replicates pile up at 0: for each example data
# set (tests/golden/*/raffledata.txt), three rows of few trials and the 1000
# rows of the fixture, how many t estimates of each sample lie within 1e-4 of
# 0 (and the largest of them), how many in (1e-4, 1e-3] and in (1e-3, 1e-2]:
# the measurement behind drawing those within 1e-3 as the plot's bar at 0.
#
#     bash bench/t_at_zero_pile.sh build/release/raffletest
set -euo pipefail
program=$(realpath "${1:-build/release/raffletest}")
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -r "$work"' EXIT
mkdir -p "$work/three_rows" && printf '1 1 3\n1 1 2 0\n2 1 1 2\n1 2 0 3\n' > "$work/three_rows/raffledata.txt"
for d in tests/golden/*/ tests/fixtures/fair_1000_by_1000/; do
    mkdir -p "$work/$(basename "$d")" && cp "$d/raffledata.txt" "$work/$(basename "$d")/"
done
for d in "$work"/*/; do
    replicates=100000
    [[ $d == *fair_1000_by_1000/ ]] && replicates=20000
    "$program" -C "$d" --seed 1 --replicates "$replicates" --no-wait --samples samples.csv > /dev/null 2>&1
    awk -F, -v set="$(basename "$d")" 'NR == 1 { for (c = 1; c <= NF; ++c) name[c] = $c; next }
        { for (c = 2; c <= NF; ++c) { t = $c + 0
              if (t <= 1e-4) { pile[c]++; if (t > top[c]) top[c] = t }
              else if (t <= 1e-3) near[c]++
              else if (t <= 1e-2) beyond[c]++ } }
        END { for (c = 2; c <= NF; ++c)
              printf "%-18s %-18s %6d within 1e-4 (largest %.2g), %4d in (1e-4, 1e-3], %5d in (1e-3, 1e-2] of %d\n",
                     set, name[c], pile[c], top[c], near[c], beyond[c], NR - 1 }' "$d/samples.csv"
done
