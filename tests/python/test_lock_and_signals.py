# The computation releases the interpreter's lock: other Python threads run
# meanwhile, and tests on two threads at once give what each gives alone.
# Ctrl+C (SIGINT) in a real Python session stops a long test with
# KeyboardInterrupt, also one whose single replicate takes long (rows of 2^29
# trials under the classic source), and a session whose other thread is
# inside a test exits as usual.
import os
import pathlib
import queue
import signal
import subprocess
import sys
import textwrap
import threading
import time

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

# Four rows of 2^29 trials: one replicate draws 2^32 classic trials, about
# 0.3 s on one core, and the 1000 replicates take minutes.
HEAVY_ROWS = "dict(x=[1, 2, 3, 4], y=[2, 1, 3, 5], a=[2**28] * 4, b=[2**28] * 4)"

# A thread that runs a test of minutes, then the main thread's own part.
THREAD_SESSION = textwrap.dedent("""
    import signal, sys, threading, time
    import raffletest
    signal.signal(signal.SIGINT, signal.default_int_handler)
    rows = {rows}
    def run():
        raffletest.test(rows, seed=1, replicates=1000, threads=2, generator="classic")
    test = threading.Thread(target=run, daemon=True)
    test.start()
    print("started", flush=True)
    {main}
""")

# The heavy test on the main thread, its KeyboardInterrupt told by status 3.
HEAVY_SESSION = textwrap.dedent(f"""
    import signal, sys
    import raffletest
    signal.signal(signal.SIGINT, signal.default_int_handler)
    rows = {HEAVY_ROWS}
    print("started", flush=True)
    try:
        raffletest.test(rows, seed=1, replicates=1000, threads=2, generator="classic")
    except KeyboardInterrupt:
        sys.exit(3)
""")

# What a subprocess needs to import the package under test.
def session_environment():
    package_parent = pathlib.Path(raffletest.__file__).resolve().parents[1]
    return dict(os.environ, PYTHONPATH=os.pathsep.join([str(package_parent), os.environ.get("PYTHONPATH", "")]))


def start_session(code):
    session = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, env=session_environment())
    assert session.stdout.readline() == "started\n"
    return session


def test_a_session_exits_while_a_daemon_thread_is_inside_a_test():
    # Five times: ending a thread that waits for the test once aborted the
    # process ("terminate called without an active exception", status 134).
    code = THREAD_SESSION.format(rows=HEAVY_ROWS, main="time.sleep(0.5)")
    for _ in range(5):
        session = start_session(code)
        try:
            assert session.wait(timeout=HANG_GUARD_SECONDS) == 0
            assert session.stderr.read() == ""
        finally:
            session.kill()


def test_ctrl_c_in_the_main_threads_join_ends_the_session():
    # Python ends a session on an unhandled KeyboardInterrupt by SIGINT, after
    # the interpreter's end; a thread inside a test once aborted it there.
    code = THREAD_SESSION.format(rows=HEAVY_ROWS, main="test.join()")
    for _ in range(5):
        session = start_session(code)
        try:
            time.sleep(0.5)
            session.send_signal(signal.SIGINT)
            assert session.wait(timeout=HANG_GUARD_SECONDS) == -signal.SIGINT
            errors = session.stderr.read()
            assert errors.rstrip().endswith("KeyboardInterrupt"), errors
            assert "terminate" not in errors
        finally:
            session.kill()


def test_ctrl_c_stops_a_test_whose_replicates_take_long_within_two_seconds():
    # A stop once waited for the end of a block of replicates, here minutes
    # (bench/python_interrupt.py measures the time it takes now).
    session = start_session(HEAVY_SESSION)
    try:
        time.sleep(0.5)
        signalled = time.monotonic()
        session.send_signal(signal.SIGINT)
        assert session.wait(timeout=HANG_GUARD_SECONDS) == 3
        assert time.monotonic() - signalled < 2.0
        assert session.stderr.read() == ""
    finally:
        session.kill()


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
