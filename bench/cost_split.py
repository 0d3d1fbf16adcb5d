#!/usr/bin/env python3
"""A run's time split into the row sums and the fixed costs of its fits.

Reads a `perf record -e cpu-clock` profile of one raffletest run and the
run's user seconds (measured apart, without the profiler), and prints the
seconds of each part: each function's share of the samples times the user
seconds, the functions sorted by their names into
  the row sums           the deviance sums of the rows, by any path;
  the search's bookkeeping  the step, ln |r| and the answers, the fitter's loop;
  a fit's setup and draws   its terms, the simulated counts, the memo of fits;
  the sort of the samples;
  the rest               the start and end of the run, the kernel, the C library.

    perf record -e cpu-clock -F 4000 -o /tmp/perf.data taskset -c 9 \\
        build/release/raffletest -C DIR --seed 1 --threads 1 --no-wait
    /usr/bin/time -f %U taskset -c 9 build/release/raffletest -C DIR --seed 1 --threads 1 --no-wait
    python3 bench/cost_split.py /tmp/perf.data USER_SECONDS
"""
import re
import subprocess
import sys

PARTS = [
    ("the row sums", r"deviance_sum|paired_sums|sums_through_shared|sums_from_ratio|add_groups"),
    ("a fit's setup and draws",
     r"prepare_log_likelihood|simulat|repeated_jump|Memo|memcmp|binomial|draw|philox|random|jump|Fitter::load"),
    ("the search's bookkeeping",
     r"take_answers|answer_paired|answer_questions|fit_all|SideBySideFitter|logs_of_normals"),
    ("the sort of the samples", r"sort|heap"),
]
SAMPLE = re.compile(r"^\s+([0-9.]+)%\s+\[[.k]\]\s+(.*)$")


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    report = subprocess.run(["perf", "report", "-i", sys.argv[1], "--no-children", "--sort", "symbol", "--stdio"],
                            capture_output=True, text=True, check=True).stdout
    seconds = float(sys.argv[2])
    shares = {name: 0.0 for name, _ in PARTS}
    shares["the rest"] = 0.0
    for line in report.splitlines():
        match = SAMPLE.match(line)
        if not match:
            continue
        share, symbol = float(match.group(1)), match.group(2)
        part = next((name for name, pattern in PARTS if re.search(pattern, symbol, re.IGNORECASE)), "the rest")
        shares[part] += share
    for name, share in shares.items():
        print(f"{name:26s} {share * seconds / 100:.3f} s")


if __name__ == "__main__":
    main()
