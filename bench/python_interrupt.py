#!/usr/bin/env python3
"""How long the Python module takes to stop after Ctrl+C: a real Python
session runs raffletest.test on a data set with many replicates, gets SIGINT
after a second, and the time from the signal to the session's exit by
KeyboardInterrupt is taken. Each data set is tried REPEATS times; the median
and the largest time are printed with every try's.

The data sets: the example, the 1000 x 1000 fixture, and four rows of 2^29
trials under the classic source (one replicate draws 2^32 trials, about
0.3 s on one core). The session's start (the interpreter and the package)
is not counted: the signal is sent a second after the session says it has
started.

Usage (from the source directory, after cmake --build --preset python):
    PYTHONPATH=build/python/python-package /usr/bin/python3 bench/python_interrupt.py [REPEATS [THREADS]]
THREADS is the test's threads (default: one per processor); pin the whole
command with taskset to keep it on given cores.
"""
import os
import pathlib
import signal
import statistics
import subprocess
import sys
import threading
import time

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]
# Each data set as Python code for the session, and its test's arguments.
DATA = {
    "example": (f"raffletest.read_data({str(SOURCE_DIR / 'examples' / 'raffledata.txt')!r})",
                "replicates=5_000_000"),
    "fair1000": ("raffletest.read_data("
                 f"{str(SOURCE_DIR / 'tests' / 'fixtures' / 'fair_1000_by_1000' / 'raffledata.txt')!r})",
                 "replicates=400_000"),
    "rows of 2^29, classic": ("dict(x=[1, 2, 3, 4], y=[2, 1, 3, 5], a=[2**28] * 4, b=[2**28] * 4)",
                              "replicates=1000, generator='classic'"),
}
SESSION = """
import signal, sys, raffletest
signal.signal(signal.SIGINT, signal.default_int_handler)
data = {data}
print("started", flush=True)
try:
    raffletest.test(data, seed=1, threads={threads}, {arguments})
except KeyboardInterrupt:
    sys.exit(3)
sys.exit(0)
"""


def stop_seconds(data, arguments, threads):
    code = SESSION.format(data=data, arguments=arguments, threads=threads)
    session = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True,
                               env=dict(os.environ))
    assert session.stdout.readline() == "started\n"
    time.sleep(1.0)
    # wait() with a timeout polls at growing intervals; without one it
    # blocks until the exit, which the timer forces after ten minutes.
    guard = threading.Timer(600, session.kill)
    guard.start()
    signalled = time.perf_counter()
    session.send_signal(signal.SIGINT)
    status = session.wait()
    stopped = time.perf_counter() - signalled
    guard.cancel()
    assert status == 3, f"the session ended with status {status}, not by KeyboardInterrupt"
    return stopped


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    threads = sys.argv[2] if len(sys.argv) > 2 else "None"
    for name, (data, arguments) in DATA.items():
        times = [stop_seconds(data, arguments, threads) for _ in range(repeats)]
        print(f"{name}: Ctrl+C to exit, median {statistics.median(times):.3f} s, largest {max(times):.3f} s "
              f"(" + ", ".join(f"{t:.3f}" for t in times) + ")", flush=True)


if __name__ == "__main__":
    main()
