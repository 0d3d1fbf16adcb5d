#!/usr/bin/env python3
"""The level of the third printed test (null (r0, 0)) and of --free-r-test
when r0 is wrong: data drawn with t = 0 and a true r while the header says
(1, 1); the share of data sets each test rejects at 5% (p_plus_one <= 0.05).

    python3 bench/free_r_level.py build/release/raffletest 1000 10

Data sets: 10 rows, x and y from U(0.5, 6), 20 to 60 trials a row; each run
with --replicates 400 --free-r-test.
"""
import json, os, random, subprocess, sys, tempfile

program, n_sets, r_true = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
random.seed(11)
rejected = {"t_zero": 0, "t_zero_free_r": 0}
with tempfile.TemporaryDirectory() as directory:
    for s in range(n_sets):
        rows = []
        for _ in range(10):
            x, y, n = random.uniform(0.5, 6), random.uniform(0.5, 6), random.randint(20, 60)
            a = sum(random.random() < 1 / (1 + r_true) for _ in range(n))
            rows.append(f"{x:.4f} {y:.4f} {a} {n - a}")
        with open(os.path.join(directory, "raffledata.txt"), "w") as f:
            f.write("1 1 10\n" + "\n".join(rows) + "\n")
        d = json.loads(subprocess.run([program, "-C", directory, "--seed", str(s), "--replicates", "400",
                                       "--no-wait", "--free-r-test", "--json", "-"],
                                      capture_output=True, text=True).stdout)
        for test in d["tests"]:
            if test["name"] in rejected and test["p_plus_one"] <= 0.05:
                rejected[test["name"]] += 1
print(n_sets, "sets, true r", r_true, {name: count / n_sets for name, count in rejected.items()})
