#!/usr/bin/env bash
# The serial start and end of raffletest runs, timed through uprobes (root,
# perf): for each of N runs (default 5) of BIN in DIR on every processor,
#   setup      from the analysis' start to the replicate phase's (the
#              samples' first writes, the random source, the probe of count sets)
#   phase      the replicate phase, to the first sort of a sample
#   end        from that sort to the tail tests (the sorts, the memos freed,
#              and the observed fit where it runs beside them)
#   statistics from the tail tests to the joint test (the observed statistics,
#              where they run after the sort)
# in milliseconds. Each probe is hit a few times a run; the run is a little
# slower than without them.
#
#     bash bench/phase_times.sh build/release/raffletest DIR [N]
set -euo pipefail
bin=$(realpath "$1")
dir=$2
runs=${3:-5}
group=phases$$
address() {
    nm -C "$bin" | grep -F " $1" | grep -v -e cold -e lambda -e _Function -e "::_M" | head -1 | awk '{print $1}'
}
cleanup() { perf probe -q -d "$group:*" 2>/dev/null || true; }
trap cleanup EXIT
for name in "raffle::analyse_data_set(" "raffle::(anonymous namespace)::run_phase(" \
    "raffle::(anonymous namespace)::radix_sort(" "raffle::tail_tests(" "raffle::joint_test("; do
    at=$(address "$name")
    event=$(echo "$name" | sed 's/(anonymous namespace):://; s/(.*//; s/.*:://')
    perf probe -q -x "$bin" -a "$group:$event=0x$at"
done
cd "$dir"
for _ in $(seq "$runs"); do
    perf record -q -e "$group:*" -o /tmp/$group.data "$bin" --seed 1 --no-wait >/dev/null 2>&1
    perf script -i /tmp/$group.data -F time,event 2>/dev/null | python3 -c '
import sys
first = {}
for line in sys.stdin:
    time, event = line.split()[:2]
    first.setdefault(event.split(":")[1], float(time.rstrip(":")))
ms = lambda a, b: (first[b] - first[a]) * 1000
print("setup %.2f  phase %.2f  end %.2f  statistics %.2f" % (
    ms("analyse_data_set", "run_phase"), ms("run_phase", "radix_sort"),
    ms("radix_sort", "tail_tests"), ms("tail_tests", "joint_test")))'
done
rm -f /tmp/$group.data
