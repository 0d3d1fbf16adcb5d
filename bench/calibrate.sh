#!/usr/bin/env bash
# Calibration of the r and t tests under a true null, with each random source:
# N data sets drawn under the null (1, 1), each run with R replicates, once
# with --generator classic and once with --generator precise. Prints, for
# each shape, source and test, the share of p-values below 0.05 and below
# 0.025 (each p is one-sided in the direction of the estimate, so these
# should be near 0.10 and 0.05), and the Kolmogorov-Smirnov distance of the
# two-sided p-values min(1, 2p) from the uniform distribution (about
# 1.36 / sqrt(N) is its 95% point for a sample of N uniforms; the p-values'
# own resolution 1 / R adds a little).
#
# Shapes of data set:
#   ordinary  5 rows, 20-60 trials, quantities 0.5-6 (as bench/whole_run.sh's rows5)
#   coarse    the rows 1 1 (1000 trials) and 0.001 1000 (10^6 trials): the
#             second row's p = 1e-6 is 1/32768 in the classic source
# The counts of each data set are drawn in awk with its own rand(), apart
# from both of the program's sources: a Bernoulli loop, or inversion where
# the mean is small.
#
# Not part of CI. Usage: bench/calibrate.sh [-n N] [-r R] [SHAPE ...]
# (defaults: N = 500, R = 1000, both shapes). Needs the release build
# (built when missing).
set -euo pipefail

data_sets=500
replicates=1000
while getopts "n:r:" option; do
    case $option in
        n) data_sets=$OPTARG ;;
        r) replicates=$OPTARG ;;
        *) echo "usage: $0 [-n N] [-r R] [SHAPE ...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
shapes=("$@")
if [[ ${#shapes[@]} -eq 0 ]]; then shapes=(ordinary coarse); fi

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
executable=$source_dir/build/release/raffletest
(
    cd "$source_dir"
    if [[ ! -f build/release/CMakeCache.txt ]]; then cmake --preset release >/dev/null; fi
    cmake --build --preset release -j2 --target raffletest >/dev/null
)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/raffle_calibrate.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# null_data SHAPE SEED: a data file drawn under (1, 1).
null_data() {
    awk -v shape="$1" -v seed="$2" '
        function binomial(n, p,    k, j, q, f, u) {
            if (n * p < 30) {  # inversion: f(k + 1) = f(k) (n - k) / (k + 1) p / q
                q = 1 - p; f = exp(n * log(q)); u = rand(); k = 0
                while (u > f && k < n) { u -= f; f *= (n - k) / (k + 1) * p / q; k++ }
                return k
            }
            k = 0
            for (j = 0; j < n; j++) if (rand() < p) k++
            return k
        }
        function row(x, y, n,    a) {
            a = binomial(n, x / (x + y))
            printf "%s %s %d %d\n", x, y, a, n - a
        }
        BEGIN {
            srand(seed)
            if (shape == "coarse") {
                print "1 1 2"
                row(1, 1, 1000)
                row(0.001, 1000, 1000000)
            } else {
                print "1 1 5"
                for (i = 0; i < 5; i++) {
                    x = sprintf("%.4g", 0.5 + 5.5 * rand()); y = sprintf("%.4g", 0.5 + 5.5 * rand())
                    row(x + 0, y + 0, 20 + int(41 * rand()))
                }
            }
        }'
}

printf '%-9s %-8s %-5s %6s %9s %9s %7s\n' shape source test N "p<0.05" "p<0.025" KS
for shape in "${shapes[@]}"; do
    for generator in classic precise; do
        : >"$scratch/p-values"
        for ((i = 1; i <= data_sets; i++)); do
            directory=$scratch/run
            mkdir -p "$directory"
            null_data "$shape" "$i" >"$directory/raffledata.txt"
            "$executable" -C "$directory" --no-wait --seed "$i" --replicates "$replicates" \
                --generator "$generator" >/dev/null 2>&1
            # The r and t lines of the results: "r=...    p=  0.4920".
            awk 'NR == 2 || NR == 3 { sub(/.*p=/, ""); printf "%s ", $1 } END { print "" }' \
                "$directory/results.txt" >>"$scratch/p-values"
        done
        for column in 1 2; do
            test_name=$([[ $column -eq 1 ]] && echo r || echo t)
            cut -d' ' -f"$column" "$scratch/p-values" | sort -g | awk -v shape="$shape" -v source="$generator" \
                -v test="$test_name" '
                { p[NR] = $1; if ($1 < 0.05) below5++; if ($1 < 0.025) below25++ }
                END {
                    n = NR; d = 0
                    for (i = 1; i <= n; i++) {  # two-sided p, sorted as p is
                        q = 2 * p[i] < 1 ? 2 * p[i] : 1
                        if (i / n - q > d) d = i / n - q
                        if (q - (i - 1) / n > d) d = q - (i - 1) / n
                    }
                    printf "%-9s %-8s %-5s %6d %9.3f %9.3f %7.3f\n", shape, source, test, n, below5 / n, below25 / n, d
                }'
        done
    done
done
echo "(N = $data_sets data sets, R = $replicates replicates each; 95% point of KS for N uniforms: $(awk -v n="$data_sets" 'BEGIN { printf "%.3f", 1.36 / sqrt(n) }'))"
