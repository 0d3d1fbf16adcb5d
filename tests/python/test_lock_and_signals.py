# The computation releases the interpreter's lock: other Python threads run
# meanwhile, and tests on two threads at once give what each gives alone.
# Ctrl+C (SIGINT) in a real Python session stops a long test with
# KeyboardInterrupt.
import os
import pathlib
import queue
import signal
import subprocess
import sys
import textwrap
import threading

import numpy as np

import raffletest
from conftest import without_wall_time

ROWS = dict(x=[20, 35, 10, 50, 12, 40], y=[20, 15, 30, 25, 48, 40], a=[14, 25, 6, 31, 7, 18], b=[16, 9, 22, 14, 33, 21])

# A test of some minutes (1000 rows of 1000 trials, 400000 replicates), with
# a thread beside it that prints once the test has started.
LONG_SESSION = textwrap.dedent("""
    import signal, sys, threading, time
    import raffletest
    # As in an interactive session, whatever this one inherited (a shell's
    # background job starts with SIGINT ignored, and Python keeps that).
    signal.signal(signal.SIGINT, signal.default_int_handler)
    data = raffletest.read_data(sys.argv[1])
    def beside():
        time.sleep(0.3)
        print("beside the test", flush=True)
    threading.Thread(target=beside, daemon=True).start()
    print("started", flush=True)
    try:
        raffletest.test(data, seed=1, replicates=400_000, threads=2)
    except KeyboardInterrupt:
        print("KeyboardInterrupt", flush=True)
        sys.exit(3)
    print("finished", flush=True)
""")
LONG_DATA = pathlib.Path(__file__).resolve().parents[1] / "fixtures" / "fair_1000_by_1000" / "raffledata.txt"

# Far less than the test takes, far more than the steps here need: a bound
# against waiting for the whole test, not a measure of speed.
HANG_GUARD_SECONDS = 90


def test_a_long_test_lets_threads_run_and_stops_at_ctrl_c():
    package_parent = pathlib.Path(raffletest.__file__).resolve().parents[1]
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join([str(package_parent), os.environ.get("PYTHONPATH", "")]))
    session = subprocess.Popen([sys.executable, "-c", LONG_SESSION, str(LONG_DATA)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=environment)
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(line) for line in session.stdout], daemon=True).start()
    try:
        assert lines.get(timeout=HANG_GUARD_SECONDS) == "started\n"
        # Only while the test holds no lock can the thread beside it print.
        assert lines.get(timeout=HANG_GUARD_SECONDS) == "beside the test\n"
        session.send_signal(signal.SIGINT)
        assert session.wait(timeout=HANG_GUARD_SECONDS) == 3
        assert lines.get(timeout=HANG_GUARD_SECONDS) == "KeyboardInterrupt\n"
        assert session.stderr.read() == ""
    finally:
        session.kill()


def test_tests_on_two_threads_at_once_give_what_each_gives_alone():
    seeds = [21, 22]
    alone = [raffletest.test(ROWS, seed=seed, replicates=3000, threads=1) for seed in seeds]
    together = [None, None]

    def run(index):
        together[index] = raffletest.test(ROWS, seed=seeds[index], replicates=3000, threads=1)

    threads = [threading.Thread(target=run, args=(index,)) for index in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for single, beside in zip(alone, together):
        assert without_wall_time(beside.to_dict()) == without_wall_time(single.to_dict())
        np.testing.assert_array_equal(beside.samples["joint"], single.samples["joint"])
