#!/usr/bin/env bash
# Times two whole commands in turn, N times each (A, B, A, B, ...), so that a
# change in the machine's speed falls on both alike, and prints the medians of
# each command's wall and CPU seconds and of the ratios A / B of the pairs.
# Each command runs through bash with standard input from /dev/null and its
# output discarded; a command that fails ends the script with status 1. The
# wall time is read from a monotonic clock to the microsecond and the CPU
# time (user and system, of the command and its children) from wait4, so that
# runs of some tens of milliseconds give ratios finer than the 10 ms steps of
# /usr/bin/time's wall time.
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

python3 - "$pairs" "$1" "$2" <<'EOF'
import os
import statistics
import subprocess
import sys
import time

pairs = int(sys.argv[1])
commands = {"A": sys.argv[2], "B": sys.argv[3]}


def timed(command):
    start = time.perf_counter()
    child = subprocess.Popen(["bash", "-c", command], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)  # reaped above
    if child.returncode != 0:
        sys.exit(f"{command}: exit status {child.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


runs = {"A": [], "B": []}
for _ in range(pairs):
    for which in "AB":
        runs[which].append(timed(commands[which]))
for which in "AB":
    walls = [r[0] for r in runs[which]]
    cpus = [r[1] for r in runs[which]]
    print(f"{which}: wall {statistics.median(walls):.4f} s, cpu {statistics.median(cpus):.4f} s (medians of {len(walls)})")
pairs = list(zip(runs["A"], runs["B"]))
wall_ratio = statistics.median(a[0] / b[0] for a, b in pairs if b[0] > 0)
cpu_ratio = statistics.median(a[1] / b[1] for a, b in pairs if b[1] > 0)
print(f"A/B: wall {wall_ratio:.4f}, cpu {cpu_ratio:.4f} (medians of the pairs' ratios)")
EOF
