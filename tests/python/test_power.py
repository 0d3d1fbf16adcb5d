# raffletest.power against the real program's --power: the same data, seed,
# replicates and alternatives give the program's JSON "power" to the bit, as
# a DataFrame of one row per alternative and test; bad alternatives and
# levels are refused.
import math

import pytest

import raffletest
from conftest import EXAMPLE

EXAMPLE_COLUMNS = dict(x=[20, 35, 10, 50, 12, 40, 60, 15, 25, 70, 30, 45],
                       y=[20, 15, 30, 25, 48, 40, 20, 45, 50, 30, 10, 60],
                       a=[14, 25, 6, 31, 7, 18, 34, 10, 13, 37, 19, 22],
                       b=[16, 9, 22, 14, 33, 21, 8, 27, 29, 15, 6, 31])


def test_the_power_is_the_programs(run_program):
    document, _, _ = run_program(EXAMPLE.read_text(), "--seed", "13", "--replicates", "1500", "--threads", "2",
                                 "--power", "1,1", "--power", "1,1.3", "--power-replicates", "800",
                                 "--alpha", "0.1")
    table = raffletest.power(EXAMPLE_COLUMNS, alternatives=[(1, 1), (1, 1.3)], seed=13, replicates=1500,
                             power_replicates=800, alpha=0.1, threads=2)
    assert list(table.columns) == ["r1", "t1", "test", "rejections", "power", "standard_error", "alpha",
                                   "power_replicates"]
    expected = [(alternative["r"], alternative["t"], test["name"], test["rejections"], test["power"],
                 test["standard_error"], alternative["alpha"], alternative["replicates"])
                for alternative in document["power"] for test in alternative["tests"]]
    assert [tuple(row) for row in table.itertuples(index=False)] == expected
    assert list(table.test[:4]) == ["r", "t", "t_zero", "joint"]
    t_at_null = table[(table.t1 == 1) & (table.test == "t")].power.item()
    assert abs(t_at_null - 0.2) < 4 * math.sqrt(0.2 * 0.8 / 800)


@pytest.mark.parametrize("alternatives, message", [
    ([(-1, 1)], "outside the model's range"),
    ([(1, float("nan"))], "outside the model's range"),
    ([(1, float("inf"))], "outside the model's range"),
    ([(1,)], "a pair"),
    ([], "at least one alternative"),
])
def test_alternatives_outside_the_model_are_refused(alternatives, message):
    with pytest.raises(ValueError, match=message):
        raffletest.power(EXAMPLE_COLUMNS, alternatives=alternatives, seed=1, replicates=10)


@pytest.mark.parametrize("alpha", [0, 1, -0.1, 2])
def test_a_level_outside_zero_to_one_is_refused(alpha):
    with pytest.raises(ValueError, match="alpha"):
        raffletest.power(EXAMPLE_COLUMNS, alternatives=[(1, 1)], alpha=alpha, seed=1, replicates=10)
