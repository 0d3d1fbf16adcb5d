#!/usr/bin/env python3
"""How long the Python module takes to stop after Ctrl+C: a real Python
session runs raffletest.test on a data file with many replicates, gets SIGINT
after a second, and the time from the signal to the session's exit is
printed, with the time a block of replicates takes on that data (the bound
the stop waits for). Repeats each data file REPEATS times.

Usage (from the source directory, after cmake --build --preset python):
    PYTHONPATH=build/python/python-package /usr/bin/python3 bench/python_interrupt.py [REPEATS]
"""
import os
import pathlib
import signal
import subprocess
import sys
import time

import raffletest

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]
DATA = {
    "example": SOURCE_DIR / "examples" / "raffledata.txt",
    "fair1000": SOURCE_DIR / "tests" / "fixtures" / "fair_1000_by_1000" / "raffledata.txt",
}
SESSION = """
import signal, sys, raffletest
signal.signal(signal.SIGINT, signal.default_int_handler)
data = raffletest.read_data(sys.argv[1])
print("started", flush=True)
try:
    raffletest.test(data, seed=1, replicates=int(sys.argv[2]))
except KeyboardInterrupt:
    sys.exit(3)
sys.exit(0)
"""


def block_seconds(path):
    data = raffletest.read_data(path)
    started = time.perf_counter()
    result = raffletest.test(data, seed=1, replicates=4000)
    elapsed = time.perf_counter() - started
    # 4000 replicates run in blocks of 40 over the threads; a long run's block holds 1000.
    return elapsed / 4000 * result.threads * 1000


def stop_seconds(path, replicates):
    session = subprocess.Popen([sys.executable, "-c", SESSION, str(path), str(replicates)], stdout=subprocess.PIPE,
                               text=True, env=dict(os.environ))
    assert session.stdout.readline() == "started\n"
    time.sleep(1.0)
    signalled = time.perf_counter()
    session.send_signal(signal.SIGINT)
    status = session.wait(timeout=600)
    stopped = time.perf_counter() - signalled
    assert status == 3, f"the session ended with status {status}, not by KeyboardInterrupt"
    return stopped


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    for name, path in DATA.items():
        replicates = 5_000_000 if name == "example" else 400_000
        times = [stop_seconds(path, replicates) for _ in range(repeats)]
        print(f"{name}: one block of 1000 replicates on one thread {block_seconds(path):.3f} s; "
              f"Ctrl+C to exit: " + ", ".join(f"{t:.3f}" for t in times) + " s")


if __name__ == "__main__":
    main()
