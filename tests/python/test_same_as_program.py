# The module against the real program: the same data, seed, replicates and
# options give the program's JSON document to the last bit (all but the wall
# time), its reference samples, its --summary; the printed result shows the
# document's numbers. The data reach the module as Python values, as
# read_data's columns and as a data file's text in the program, of a few
# rows or of 100000.
import csv
import random

import numpy as np
import pytest

import raffletest
from conftest import EXAMPLE, without_wall_time

# Decimal quantities and a null other than (1, 1): each value must reach the
# reader as the same text the file holds, so that both round it alike.
DECIMALS_TEXT = """0.7 1.3 7
0.1 0.3 3 7
2.5e1 12.125 10 5
1e-3 0.0025 1 4
3.3333 7.77 8 8
100 33.3 20 2
0.5 0.5 6 6
0.123456789 1234.56789 5 6
"""
DECIMALS = dict(x=[0.1, 25.0, 0.001, 3.3333, 100, 0.5, 0.123456789],
                y=[0.3, 12.125, 0.0025, 7.77, 33.3, 0.5, 1234.56789],
                a=[3, 10, 1, 8, 20, 6, 5], b=[7, 5, 4, 8, 2, 6, 6], r0=0.7, t0=1.3)

# A row with a zero quantity (a warning), the test with r free, the precise source.
WARNED_TEXT = """1 1 5
0 10 0 5
10 20 3 9
20 10 8 2
15 15 6 6
30 5 9 1
"""
# Counts separated by the ratio x/y: Newton's t is infinite, null in the document.
SEPARATED_TEXT = "1 1 4\n1 2 0 5\n1 1 2 2\n2 1 5 0\n3 1 6 0\n"
SEPARATED = dict(x=[1, 1, 2, 3], y=[2, 1, 1, 1], a=[0, 2, 5, 6], b=[5, 2, 0, 0])

WARNED = dict(x=[0, 10, 20, 15, 30], y=[10, 20, 10, 15, 5], a=[0, 3, 8, 6, 9], b=[5, 9, 2, 6, 1])

EXAMPLE_COLUMNS = dict(x=[20, 35, 10, 50, 12, 40, 60, 15, 25, 70, 30, 45],
                       y=[20, 15, 30, 25, 48, 40, 20, 45, 50, 30, 10, 60],
                       a=[14, 25, 6, 31, 7, 18, 34, 10, 13, 37, 19, 22],
                       b=[16, 9, 22, 14, 33, 21, 8, 27, 29, 15, 6, 31])



def many_rows(count, seed):
    """A data file's text of `count` rows of 20 to 60 trials, and the same
    rows as columns."""
    generator = random.Random(seed)
    columns = dict(x=[], y=[], a=[], b=[])
    lines = [f"1 1 {count}"]
    for _ in range(count):
        x, y = round(generator.uniform(0.5, 6), 3), round(generator.uniform(0.5, 6), 3)
        n = generator.randint(20, 60)
        a = round(n * x / (x + y) + generator.uniform(-3, 3))
        a = min(max(a, 0), n)
        for name, value in zip("xyab", (x, y, a, n - a)):
            columns[name].append(value)
        lines.append(f"{x!r} {y!r} {a} {n - a}")
    return "\n".join(lines) + "\n", columns


MANY_TEXT, MANY = many_rows(100000, 39)

CASES = [
    pytest.param(EXAMPLE.read_text(), EXAMPLE_COLUMNS, dict(seed=42, replicates=3000), [], id="example"),
    pytest.param(DECIMALS_TEXT, DECIMALS, dict(seed=7, replicates=2000), [], id="decimals"),
    pytest.param(WARNED_TEXT, WARNED, dict(seed=3, replicates=2000, generator="precise", free_r_test=True),
                 ["--generator", "precise", "--free-r-test"], id="warned-precise-free-r"),
    pytest.param(MANY_TEXT, MANY, dict(seed=5, replicates=2), [], id="100000-rows"),
    pytest.param(EXAMPLE.read_text(), EXAMPLE_COLUMNS, dict(seed=42, replicates=3000, fit="newton"),
                 ["--fit", "newton"], id="example-newton"),
    pytest.param(SEPARATED_TEXT, SEPARATED, dict(seed=8, replicates=1000, fit="newton"), ["--fit", "newton"],
                 id="separated-newton"),
]


def program_options(options, extra):
    return ["--seed", str(options["seed"]), "--replicates", str(options["replicates"]), "--threads", "2", *extra]


@pytest.mark.filterwarnings("ignore::raffletest.RaffleWarning")
@pytest.mark.parametrize("text, columns, options, extra", CASES)
def test_the_document_is_the_programs(run_program, data_file, text, columns, options, extra):
    expected, _, _ = run_program(text, *program_options(options, extra))
    from_values = raffletest.test(**columns, **options, threads=2)
    from_file = raffletest.test(raffletest.read_data(data_file(text)), **options, threads=2)
    assert without_wall_time(from_values.to_dict()) == without_wall_time(expected)
    assert without_wall_time(from_file.to_dict()) == without_wall_time(expected)
    # The same keys in the same order, nested too.
    assert list(from_values.to_dict()) == list(expected)
    assert [list(test) for test in from_values.to_dict()["tests"]] == [list(test) for test in expected["tests"]]


def test_samples_summary_and_printed_result_are_the_programs(run_program, tmp_path):
    document, console, _ = run_program(EXAMPLE.read_text(), "--seed", "11", "--replicates", "1500",
                                       "--samples", "samples.csv", "--summary")
    result = raffletest.test(**EXAMPLE_COLUMNS, seed=11, replicates=1500)

    with open(tmp_path / "program" / "samples.csv", newline="") as table:
        rows = list(csv.DictReader(table))
    for test_name, column in [("r", "r_under_null"), ("t", "t_under_null"), ("t_zero", "t_under_zero_null")]:
        expected = np.array([float(row[column]) for row in rows])
        np.testing.assert_array_equal(result.samples[test_name], expected)
    assert len(result.samples["joint"]) == 1500
    assert np.all(np.diff(result.samples["joint"]) >= 0)

    # The program's --summary, ending with a line end, but for the data
    # file's name, which values given to the module do not have.
    program_summary = console[console.index("\n\nSummary\n") + 2:]
    assert program_summary.endswith("Warnings: none\n")
    assert program_summary.replace("\nData: raffledata.txt, ", "\nData: ", 1).rstrip("\n") == result.summary()
    assert result.summary().startswith("Summary\n\nData: 12 rows, 467 trials\n")

    # Printed: the document's numbers, rounded, within 100 columns.
    printed = repr(result)
    assert max(len(line) for line in printed.splitlines()) <= 100, printed
    observed = document["observed"]
    estimates = next(line for line in printed.splitlines() if line.startswith("estimates: "))
    words = estimates.split()
    assert [shown_number(words[index]) for index in (3, 6, 8)] == [
        pytest.approx(observed[name], rel=5e-6) for name in ("r", "t", "log_likelihood")]
    for test in [*document["tests"], document["joint_test"]]:
        shown = [line.split() for line in printed.splitlines()
                 if line.split()[:1] == [test["name"]] and line.split()[1].startswith("(")]
        assert len(shown) == 1, printed
        assert shown[0][3:5] == [test["tail"], str(test["count"])]
        assert [shown_number(word) for word in shown[0][5:6] + shown[0][6:9:2]] == [
            pytest.approx(test["p"], rel=5e-5, abs=0),
            pytest.approx(test["interval"]["lower"], rel=5e-4, abs=0),
            pytest.approx(test["interval"]["upper"], rel=5e-4, abs=0)]
    for end in ("lower", "upper"):
        assert f"{document['profile_intervals']['t'][end]['value']:.6g}" in printed


def shown_number(word):
    """A rounded number as printed, with at most six significant digits."""
    word = word.rstrip(",;")
    digits = word.lstrip("-").split("e")[0].replace(".", "").lstrip("0")
    assert len(digits.rstrip("0") if "." in word else digits) <= 6, word
    return float(word)
