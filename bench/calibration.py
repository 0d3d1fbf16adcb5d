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
the t test's rejections are split by the tail it looked in. The joint test's
and the goodness of fit's chi-square p's are counted where they are given (a
count of the sets where they are not, by the expected counts' rule, beside
them), and the joint test's (count + 1) / (replicates + 1) form too. Prints
one table per regime. Each set's counts are also classed here, from the data
alone, by where their likelihood's maximum lies (interior; at t = 0, the
profile's slope at t = 0 not positive or every count on one side; separated
by the ratio x/y in its direction), and the t and zero-t tests' rejections
are counted among the sets at each boundary.

    python3 bench/calibration.py PROGRAM REGIME [SETS] [REPLICATES] [JOBS] --list

adds one line per set at a boundary: its number, class, the p of each test
and, where the program gives them, the replicates it counted as ties. "any warning but statements of fact"
counts the sets with a warning other than t_at_zero, t_negative and
separated_by_ratio; a "note" line counts the sets whose JSON notes (and does
not warn of) that kind; "stopped fits that could move a p" the sets where
some fit stopped by the evaluation limit could change sides of an observed
estimate, by however little (warned of or not).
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


def boundary_class(text):
    """Where the maximum of the data file's counts lies, from the counts:
    "interior", "at_zero" or "separated" (see the docstring)."""
    lines = text.split("\n")
    rows = [tuple(float(field) for field in line.split()) for line in lines[1:] if line.strip()]
    rows = [(np.log(np.float64(np.float32(x)) / np.float64(np.float32(y))), a, a + b) for x, y, a, b in rows
            if x > 0 and y > 0 and a + b > 0]
    if len({q for q, _, _ in rows}) < 2:
        return "interior"
    successes = sum(a for _, a, _ in rows)
    trials = sum(n for _, _, n in rows)
    if successes == 0 or successes == trials:
        return "at_zero"
    if max(q for q, a, n in rows if a < n) <= min(q for q, a, n in rows if a > 0):
        return "separated"
    slope = sum(a * q for q, a, _ in rows) - successes / trials * sum(n * q for q, _, n in rows)
    bound = 16 * np.finfo(float).eps * sum(n * (abs(q) + 1) for q, _, n in rows)
    return "at_zero" if slope <= bound else "interior"


def run(program, regime, number, replicates):
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "raffledata.txt"), "w") as file:
            file.write(rows_of(regime, number))
        completed = subprocess.run([program, "-C", directory, "--seed", str(number), "--replicates",
                                    str(replicates), "--threads", "1", "--no-wait", "--json", "-"],
                                   capture_output=True, text=True, stdin=subprocess.DEVNULL)
        document = json.loads(completed.stdout)
        document["boundary_class"] = boundary_class(rows_of(regime, number))
        return document


# Warnings that state a fact of the data rather than doubt a number printed.
STATEMENTS_OF_FACT = {"t_at_zero", "t_negative", "separated_by_ratio"}


def tally(documents):
    counts = collections.Counter()
    for document in documents:
        place = document["boundary_class"]
        if place != "interior":
            counts[f"observed {place}"] += 1
            for test in document["tests"]:
                if test["name"] in ("t", "t_zero") and test["p"] <= 0.05:
                    counts[f"{test['name']} rejects, observed {place}"] += 1
        for test in document["tests"]:
            if test["p"] <= 0.05:
                counts[f"{test['name']} rejects"] += 1
                if test["name"] == "t":
                    counts[f"t rejects in its {test['tail']} tail"] += 1
        if document["joint_test"]["p"] <= 0.05:
            counts["joint rejects"] += 1
        # The joint test's chi-square p, where the expected counts support it.
        joint_chi_square = document["joint_test"].get("chi_square_p")
        if joint_chi_square is None:
            counts["joint chi_square_p not given"] += 1
        elif joint_chi_square <= 0.05:
            counts["joint chi_square_p <= 0.05"] += 1
        if document["joint_test"].get("p_plus_one", 1.0) <= 0.05:
            counts["joint p_plus_one <= 0.05"] += 1
        fit = document["goodness_of_fit"]
        for name in ("deviance_p", "pearson_p", "deviance_monte_carlo_p", "pearson_monte_carlo_p"):
            if fit.get("computed") and fit.get(name) is not None and fit[name] <= 0.05:
                counts[f"goodness of fit {name} <= 0.05"] += 1
        if fit.get("computed") and fit.get("chi_square_reason") is not None:
            counts["goodness of fit chi-square p's not given"] += 1
        if document["observed"]["t"] == 0 or document["observed"]["t"] < 1e-6:
            counts["t-hat at 0"] += 1
        kinds = {warning["kind"] for warning in document["warnings"]}
        for kind in kinds:
            counts[f"warning {kind}"] += 1
            # The lopsided regime's two nulls apart, each a share of its own sets.
            if document["data"]["r0"] != 1.0:
                counts[f"warning {kind} (r0 = {document['data']['r0']:.3g})"] += 1
        if document["data"]["r0"] != 1.0:
            counts[f"sets (r0 = {document['data']['r0']:.3g})"] += 1
        if kinds - STATEMENTS_OF_FACT:
            counts["any warning but statements of fact"] += 1
        for kind in {note["kind"] for note in document.get("notes", [])}:
            counts[f"note {kind}"] += 1
        for entry in document["warnings"] + document.get("notes", []):
            if entry["kind"] == "fits_stopped_by_limit" and any(
                    r["could_leave"] + r["could_enter"] > 0 for r in entry.get("p_ranges", [])):
                counts["stopped fits that could move a p"] += 1
    return counts


def listing(number, document):
    """One set at a boundary: its class, each test's p, and its ties."""
    tests = " ".join(f"{test['name']} p={test['p']:.4f}" + (f" ties={test['ties']}" if "ties" in test else "")
                     for test in document["tests"])
    return f"  set {number:5} {document['boundary_class']:9} t-hat={document['observed']['t']:.4g} {tests}"


def main():
    arguments = [argument for argument in sys.argv if argument != "--list"]
    if len(arguments) < 3:
        raise SystemExit(__doc__)
    program, regime = os.path.abspath(arguments[1]), arguments[2]
    sets = int(arguments[3]) if len(arguments) > 3 else 1000
    replicates = int(arguments[4]) if len(arguments) > 4 else 2000
    jobs = int(arguments[5]) if len(arguments) > 5 else os.cpu_count()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        documents = list(pool.map(lambda number: run(program, regime, number, replicates), range(sets)))
    counts = tally(documents)
    print(f"{regime}: {sets} data sets, {replicates} replicates each")
    for name in sorted(counts):
        # A count of the sets of one null is a share of those sets.
        null = name[name.find("(r0 = "):] if "(r0 = " in name else None
        among = counts[f"sets {null}"] if null else sets
        share = counts[name] / among
        error = (share * (1 - share) / among) ** 0.5
        print(f"  {name:45} {counts[name]:6}  {share:.4f} (s.e. {error:.4f})")
    if "--list" in sys.argv:
        for number, document in enumerate(documents):
            if document["boundary_class"] != "interior":
                print(listing(number, document))


if __name__ == "__main__":
    main()
