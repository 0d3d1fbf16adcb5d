#!/usr/bin/env python3
"""How far the observed fit ends from the maximum that the profile computation
finds, on well-posed simulated data sets: the measurement behind the limits of
the fit_below_maximum warning (a gap in ln L and a distance in the estimates).

    python3 bench/fit_gap.py build/release/raffletest 2000

Data sets: 2 to 61 rows, x and y from U(0.5, 6), up to 2000 trials a row,
t from {0, 0.3, 1, 3}, r = e^U(-2, 2), counts drawn from the model. Each is
run with --replicates 1 --json -; the script prints the largest gap and
distance, their 99.9th percentiles, and how many sets the warning names.
"""
import json, math, os, random, subprocess, sys, tempfile

program, count = sys.argv[1], int(sys.argv[2])
random.seed(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
gaps, distances, warned = [], [], 0
with tempfile.TemporaryDirectory() as directory:
    for _ in range(count):
        t = random.choice([0.0, 0.3, 1.0, 3.0]); r = math.exp(random.uniform(-2, 2))
        rows = []
        for _ in range(random.randint(2, 61)):
            x, y, n = random.uniform(0.5, 6), random.uniform(0.5, 6), random.randint(1, 2000)
            p = 1 / (1 + r * (y / x) ** t)
            a = sum(random.random() < p for _ in range(n)) if n < 200 else min(n, max(0, round(random.gauss(n * p, math.sqrt(n * p * (1 - p))))))
            rows.append(f"{x:.4f} {y:.4f} {a} {n - a}")
        with open(os.path.join(directory, "raffledata.txt"), "w") as f:
            f.write(f"1 1 {len(rows)}\n" + "\n".join(rows) + "\n")
        out = subprocess.run([program, "-C", directory, "--seed", "1", "--replicates", "1", "--threads", "1",
                              "--no-wait", "--json", "-"], capture_output=True, text=True).stdout
        d = json.loads(out)
        kinds = {w["kind"] for w in d["warnings"]}
        if kinds & {"zero_quantity_rows", "not_identifiable", "all_first_counts_zero", "all_second_counts_zero",
                    "separated_by_ratio"}:
            continue  # not well posed
        profile = d["profile_intervals"]
        observed = d["observed"]
        gaps.append(profile["log_likelihood_max"] - observed["log_likelihood"])
        t_max = profile["t_at_max"]
        distances.append(max(abs(math.log(observed["r"]) - math.log(profile["r_at_max"])),
                             abs(observed["t"] - t_max) / max(1.0, t_max)))
        warned += "fit_below_maximum" in kinds

def quantile(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))]

print(f"{len(gaps)} well-posed sets: gap in ln L max {max(gaps):.3g}, p99.9 {quantile(gaps, 0.999):.3g}; "
      f"distance max {max(distances):.3g}, p99.9 {quantile(distances, 0.999):.3g}; "
      f"fit_below_maximum warned on {warned}")
