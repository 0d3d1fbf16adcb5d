"""The memory a run plans to hold (the JSON's plan.memory_bytes) against the
largest resident size it reached (the kernel's count for the process, from
wait4), for the runs named on the command line or a default set.

    python3 bench/memory_peak.py build/program/raffletest examples/raffledata.txt
        [--cases "REPLICATES THREADS [OPTION...]" ...]

Each case runs in a scratch directory on a copy of the data file; a line per
case: the options, the planned and the measured bytes, and their ratio.
"""
import argparse
import json
import os
import shutil
import subprocess
import tempfile

DEFAULT_CASES = [
    "1000000 1", "1000000 15",
    "10000000 1", "10000000 15", "10000000 15 --free-r-test", "10000000 4 --samples samples.csv",
    "100000000 15",
]


def measure(program, data, case):
    replicates, threads, *options = case.split()
    with tempfile.TemporaryDirectory() as directory:
        shutil.copy(data, os.path.join(directory, "raffledata.txt"))
        command = [os.path.abspath(program), "--seed", "1", "--no-wait", "--json", "report.json",
                   "--replicates", replicates, "--threads", threads, *options]
        process = subprocess.Popen(command, cwd=directory, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            return None
        with open(os.path.join(directory, "report.json")) as report:
            planned = json.load(report)["plan"]["memory_bytes"]
        return planned, usage.ru_maxrss * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("data")
    parser.add_argument("--cases", nargs="*", default=DEFAULT_CASES)
    arguments = parser.parse_args()
    print(f"{'replicates threads options':40} {'planned MiB':>12} {'peak MiB':>10} {'ratio':>6}")
    for case in arguments.cases:
        found = measure(arguments.program, arguments.data, case)
        if found is None:
            print(f"{case:40} failed")
            continue
        planned, peak = found
        print(f"{case:40} {planned / 2**20:12.1f} {peak / 2**20:10.1f} {planned / peak:6.2f}")


if __name__ == "__main__":
    main()
