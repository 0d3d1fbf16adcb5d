#!/usr/bin/env bash
# Times two whole commands in turn, N times each (A, B, A, B, ...), so that a
# change in the machine's speed falls on both alike, and prints the medians of
# each command's wall and CPU seconds and of the ratios A / B of the pairs.
# Each command runs through bash with standard input from /dev/null and its
# output discarded.
#
# Usage: bench/paired_runs.sh [-n N] 'COMMAND A' 'COMMAND B'    (N defaults to 5)
# Example: bench/paired_runs.sh -n 7 'build/release/raffletest -C DIR --seed 1 --no-wait' \
#              '/tmp/old/raffletest -C DIR --seed 1 --no-wait'
set -euo pipefail

pairs=5
while getopts "n:" option; do
    case $option in
        n) pairs=$OPTARG ;;
        *) echo "usage: $0 [-n N] 'COMMAND A' 'COMMAND B'" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [[ $# -ne 2 || ! $pairs =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [-n N] 'COMMAND A' 'COMMAND B'" >&2
    exit 2
fi

times=$(mktemp)
trap 'rm -f "$times" "$times.one"' EXIT
for ((i = 0; i < pairs; i++)); do
    for which in A B; do
        command=$1
        [[ $which == B ]] && command=$2
        /usr/bin/time -f "%e %U %S" -o "$times.one" bash -c "$command" </dev/null >/dev/null 2>&1
        echo "$which $(tail -1 "$times.one")" >>"$times"
    done
done

python3 - "$times" <<'EOF'
import statistics
import sys

runs = {"A": [], "B": []}
for line in open(sys.argv[1]):
    which, wall, user, system = line.split()
    runs[which].append((float(wall), float(user) + float(system)))
for which in "AB":
    walls = [r[0] for r in runs[which]]
    cpus = [r[1] for r in runs[which]]
    print(f"{which}: wall {statistics.median(walls):.3f} s, cpu {statistics.median(cpus):.3f} s (medians of {len(walls)})")
pairs = list(zip(runs["A"], runs["B"]))
wall_ratio = statistics.median(a[0] / b[0] for a, b in pairs if b[0] > 0)
cpu_ratio = statistics.median(a[1] / b[1] for a, b in pairs if b[1] > 0)
print(f"A/B: wall {wall_ratio:.4f}, cpu {cpu_ratio:.4f} (medians of the pairs' ratios)")
EOF
