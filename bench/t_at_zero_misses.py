#!/usr/bin/env python3
"""Fits that end at t = 0, and how many of them each build warns of
(t_at_zero): the measurement behind deciding that warning by the slope of t's
profile at 0 rather than by a likelihood difference.

    python3 bench/t_at_zero_misses.py NEW_RAFFLETEST OLD_RAFFLETEST 3000

Data sets: 2 to 31 rows, x and y from U(0.5, 6), 5 to 60 trials a row, r = 1,
t from {0, 0.3, 1}, counts drawn from the model; each run with --replicates 1.
"""
import json, os, random, subprocess, sys, tempfile

new, old, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
random.seed(int(sys.argv[4]) if len(sys.argv) > 4 else 1)

def run(program, directory):
    out = subprocess.run([program, "-C", directory, "--seed", "1", "--replicates", "1", "--threads", "1",
                          "--no-wait", "--json", "-"], capture_output=True, text=True).stdout
    d = json.loads(out)
    return d["observed"]["t"], {w["kind"] for w in d["warnings"]}

at_zero = new_flagged = old_flagged = flagged_elsewhere = 0
with tempfile.TemporaryDirectory() as directory:
    for _ in range(count):
        t = random.choice([0.0, 0.3, 1.0])
        rows = []
        for _ in range(random.randint(2, 31)):
            x, y, n = random.uniform(0.5, 6), random.uniform(0.5, 6), random.randint(5, 60)
            p = 1 / (1 + (y / x) ** t)
            a = sum(random.random() < p for _ in range(n))
            rows.append(f"{x:.4f} {y:.4f} {a} {n - a}")
        with open(os.path.join(directory, "raffledata.txt"), "w") as f:
            f.write(f"1 1 {len(rows)}\n" + "\n".join(rows) + "\n")
        t_new, kinds_new = run(new, directory)
        _, kinds_old = run(old, directory)
        if t_new < 1e-6:
            at_zero += 1
            new_flagged += "t_at_zero" in kinds_new
            old_flagged += "t_at_zero" in kinds_old
        else:
            flagged_elsewhere += "t_at_zero" in kinds_new
print(f"{count} sets, {at_zero} fits at t < 1e-6: the new build warns of {new_flagged}, the old of {old_flagged}; "
      f"the new build warns of {flagged_elsewhere} fits with a larger t")
