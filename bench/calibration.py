#!/usr/bin/env python3
"""How the printed p-values and warnings behave on data drawn under the null:
the share of data sets each test rejects at 5%, and the share on which each
warning fires, for a few regimes of data.

    python3 bench/calibration.py PROGRAM REGIME [SETS] [REPLICATES] [JOBS]

PROGRAM is a raffletest executable; each data set is drawn here (NumPy, seeded
by the set's number), written as raffledata.txt in a scratch directory and
run with --seed SET --replicates REPLICATES --threads 1 --json -. The regimes:

  boundary   3 rows of 2-5 trials, x and y from U(0.5, 6), drawn under (1, 1)
             (t-hat is often at 0 or far out): the t test's rejections in each
             tail, the zero-t test's, and how often t-hat is at 0
  binary     1000 rows of one trial, x and y from U(0.5, 6), under (1, 1): the
             goodness of fit's rejections (deviance and Pearson)
  regular    10 rows of 20-60 trials, x and y from U(0.5, 6), under (1, 1): every
             test's rejections, a reference regime
  lopsided   10 rows of 5-40 trials under (r0, 1), r0 0.05 and 20 alternately,
             the header naming that null: the warnings' rates
  huge       10 rows of 10^8 trials under (1, 1): the warnings' rates

A test rejects when its p (count / replicates, as printed) is at most 0.05;
the t test's rejections are split by the tail it looked in. Prints one table
per regime. "any warning but statements of fact" counts the sets with a
warning other than t_at_zero, t_negative and separated_by_ratio; a "note"
line counts the sets whose JSON notes (and does not warn of) that kind;
"stopped fits that could move a p" the sets where some fit stopped by the
evaluation limit could change sides of an observed estimate, by however
little (warned of or not).
"""
import collections
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

import numpy as np


def rows_of(regime, number):
    """The data file's text of set `number` of the regime."""
    rng = np.random.default_rng(1_000_003 * number + sum(map(ord, regime)))
    r0, t0 = 1.0, 1.0
    if regime == "boundary":
        count, trials = 3, (2, 5)
    elif regime == "binary":
        count, trials = 1000, (1, 1)
    elif regime == "regular":
        count, trials = 10, (20, 60)
    elif regime == "lopsided":
        count, trials = 10, (5, 40)
        r0 = 0.05 if number % 2 == 0 else 20.0
    elif regime == "huge":
        count, trials = 10, (10**8, 10**8)
    else:
        raise SystemExit(f"unknown regime {regime}")
    x = rng.uniform(0.5, 6, count).astype(np.float32)
    y = rng.uniform(0.5, 6, count).astype(np.float32)
    n = rng.integers(trials[0], trials[1] + 1, count)
    p = x.astype(np.float64) ** t0 / (x.astype(np.float64) ** t0 + r0 * y.astype(np.float64) ** t0)
    a = rng.binomial(n, p)
    lines = [f"{r0!r} {t0!r} {count}"] + [f"{float(x[i])!r} {float(y[i])!r} {a[i]} {n[i] - a[i]}"
                                          for i in range(count)]
    return "\n".join(lines) + "\n"


def run(program, regime, number, replicates):
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "raffledata.txt"), "w") as file:
            file.write(rows_of(regime, number))
        completed = subprocess.run([program, "-C", directory, "--seed", str(number), "--replicates",
                                    str(replicates), "--threads", "1", "--no-wait", "--json", "-"],
                                   capture_output=True, text=True, stdin=subprocess.DEVNULL)
        return json.loads(completed.stdout)


# Warnings that state a fact of the data rather than doubt a number printed.
STATEMENTS_OF_FACT = {"t_at_zero", "t_negative", "separated_by_ratio"}


def tally(documents):
    counts = collections.Counter()
    for document in documents:
        for test in document["tests"]:
            if test["p"] <= 0.05:
                counts[f"{test['name']} rejects"] += 1
                if test["name"] == "t":
                    counts[f"t rejects in its {test['tail']} tail"] += 1
        if document["joint_test"]["p"] <= 0.05:
            counts["joint rejects"] += 1
        fit = document["goodness_of_fit"]
        for name in ("deviance_p", "pearson_p", "deviance_monte_carlo_p", "pearson_monte_carlo_p"):
            if fit.get("computed") and fit.get(name) is not None and fit[name] <= 0.05:
                counts[f"goodness of fit {name} <= 0.05"] += 1
        if document["observed"]["t"] == 0 or document["observed"]["t"] < 1e-6:
            counts["t-hat at 0"] += 1
        kinds = {warning["kind"] for warning in document["warnings"]}
        for kind in kinds:
            counts[f"warning {kind}"] += 1
        if kinds - STATEMENTS_OF_FACT:
            counts["any warning but statements of fact"] += 1
        for kind in {note["kind"] for note in document.get("notes", [])}:
            counts[f"note {kind}"] += 1
        for entry in document["warnings"] + document.get("notes", []):
            if entry["kind"] == "fits_stopped_by_limit" and any(
                    r["could_leave"] + r["could_enter"] > 0 for r in entry.get("p_ranges", [])):
                counts["stopped fits that could move a p"] += 1
    return counts


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    program, regime = os.path.abspath(sys.argv[1]), sys.argv[2]
    sets = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    replicates = int(sys.argv[4]) if len(sys.argv) > 4 else 2000
    jobs = int(sys.argv[5]) if len(sys.argv) > 5 else os.cpu_count()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        documents = list(pool.map(lambda number: run(program, regime, number, replicates), range(sets)))
    counts = tally(documents)
    print(f"{regime}: {sets} data sets, {replicates} replicates each")
    for name in sorted(counts):
        share = counts[name] / sets
        error = (share * (1 - share) / sets) ** 0.5
        print(f"  {name:45} {counts[name]:6}  {share:.4f} (s.e. {error:.4f})")


if __name__ == "__main__":
    main()
