#!/usr/bin/env bash
# Writes a raffledata.txt on standard output whose counts are drawn under the
# fair raffle (1, 1): ROWS rows, each with a number of trials drawn from
# MIN_TRIALS..MAX_TRIALS and two quantities drawn from LOW..HIGH, uniformly on
# a logarithmic scale when LOG is "log", else uniformly. The content is fixed
# by SEED: a 32-bit linear congruential generator in awk, so any awk gives the
# same file.
#
# Usage: bench/generate_data.sh ROWS MIN_TRIALS MAX_TRIALS LOW HIGH lin|log SEED
set -euo pipefail
if [[ $# -ne 7 ]]; then
    echo "usage: $0 ROWS MIN_TRIALS MAX_TRIALS LOW HIGH lin|log SEED" >&2
    exit 2
fi
awk -v rows="$1" -v min_trials="$2" -v max_trials="$3" -v low="$4" -v high="$5" \
    -v scale="$6" -v seed="$7" '
    function draw() {  # 0 .. 32767
        state = (state * 214013 + 2531011) % 4294967296
        return int(state / 65536) % 32768
    }
    function uniform() {  # [0, 1), 30 bits
        return (draw() * 32768 + draw()) / 1073741824
    }
    function quantity() {
        if (scale == "log") return exp(log(low) + (log(high) - log(low)) * uniform())
        return low + (high - low) * uniform()
    }
    BEGIN {
        state = seed
        printf "1 1 %d\n", rows
        for (i = 0; i < rows; i++) {
            x = quantity()
            y = quantity()
            n = min_trials + int(uniform() * (max_trials - min_trials + 1))
            p = x / (x + y)
            a = 0
            for (j = 0; j < n; j++) if (uniform() < p) a++
            printf "%.6g %.6g %d %d\n", x, y, a, n - a
        }
    }'
