# Grouped data: test_groups gives the program's --table for the same rows
# split by --by, to the bit, each row what the group tested alone gives; the
# groups in the order they first appear, their values as the data hold them;
# refusals name the row or the group.
import subprocess
import warnings

import numpy as np
import pytest

import raffletest

pandas = pytest.importorskip("pandas")

OWN_NAMES = {"x": "left", "y": "right", "a": "wins", "b": "losses"}
RUN = dict(seed=5, replicates=1500, threads=2)


def long_frame():
    """Three subjects' rows interleaved, one with a zero quantity (a warning
    and intervals not computed), decimal quantities."""
    rows = []
    for i in range(18):
        subject = ("s02", "s01", "s03")[i % 3]
        rows.append(dict(subject=subject, left=10 + i + 0.25 * (i % 4), right=30.5 - i, wins=i + 3,
                         losses=(12 - i) % 7 + 1, note="n"))
    rows[2]["left"] = 0  # s03's first row
    return pandas.DataFrame(rows)


@pytest.fixture(scope="module")
def groups_table():
    with warnings.catch_warnings(record=True) as issued:
        warnings.simplefilter("always")
        table = raffletest.test_groups(long_frame(), by="subject", columns=OWN_NAMES, **RUN)
    return table, issued


@pytest.mark.parametrize("free_r_test, fit", [(False, "simplex"), (True, "simplex"), (False, "newton")])
def test_the_table_is_the_programs_for_the_same_rows(program, tmp_path, free_r_test, fit):
    frame = long_frame()
    frame.to_csv(tmp_path / "long.csv", index=False)
    table_file = tmp_path / "table.csv"
    options = (["--free-r-test"] if free_r_test else []) + ["--fit", fit]
    completed = subprocess.run(
        [program, "--seed", "5", "--replicates", "1500", "--threads", "2", "--columns", "left,right,wins,losses",
         "--by", "subject", "--table", str(table_file), *options, "long.csv"],
        cwd=tmp_path, capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=300)
    assert completed.returncode == 0, completed.stderr
    expected = pandas.read_csv(table_file, keep_default_na=False, na_values=[""], float_precision="round_trip")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", raffletest.RaffleWarning)
        table = raffletest.test_groups(frame, by="subject", columns=OWN_NAMES, free_r_test=free_r_test, fit=fit,
                                       **RUN)
    # The program's columns, and the group's value.
    assert list(table.columns) == list(expected.columns)
    assert table["group"].tolist() == expected["group"].tolist() == ["s02", "s01", "s03"]
    assert expected["file"].tolist() == ["long.csv"] * 3
    assert table["file"].tolist() == ["data"] * 3
    pandas.testing.assert_frame_equal(table.drop(columns=["file"]), expected.drop(columns=["file"]),
                                      check_exact=True)
    assert table.loc[2, "warnings"] == "zero_quantity_rows" and np.isnan(table.loc[2, "r_lower"])
    assert table["fit"].tolist() == [fit] * 3


def test_each_row_is_the_group_tested_alone(groups_table):
    table, _ = groups_table
    frame = long_frame()
    for row in table.itertuples(index=False):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", raffletest.RaffleWarning)
            alone = raffletest.test(frame[frame["subject"] == row.group], columns=OWN_NAMES, **RUN)
        tests = alone.tests
        assert (row.r, row.t, row.rows, row.seed) == (alone.r, alone.t, alone.data.rows, 5)
        assert (row.r_count, row.t_count, row.t_zero_count, row.joint_count) == (
            tests["r"].count, tests["t"].count, tests["t_zero"].count, alone.joint_test.count)
        assert (row.t_p, row.joint_chi_square_p) == (tests["t"].p, alone.joint_test.chi_square_p)


def test_each_groups_warnings_are_issued_named_by_the_group(groups_table):
    _, issued = groups_table
    messages = [str(warning.message) for warning in issued if warning.category is raffletest.RaffleWarning]
    assert len(messages) == 1 and messages[0].startswith("data[subject=s03]: row 1 has a zero quantity")
    assert {warning.filename for warning in issued} == {__file__}


def test_group_values_keep_their_type_and_order_and_one_seed_serves_all():
    frame = long_frame()
    frame["subject"] = frame["subject"].map({"s01": 7, "s02": 3, "s03": 5})
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", raffletest.RaffleWarning)
        table = raffletest.test_groups(frame.to_dict("list"), by="subject", columns=OWN_NAMES, replicates=50)
    assert table["group"].tolist() == [3, 7, 5] and str(table["group"].dtype) == "int64"
    # The clock's seed, taken once.
    assert table["seed"].nunique() == 1


@pytest.mark.parametrize("change, message", [
    (lambda frame: frame.loc.__setitem__((4, "subject"), None),
     r"^data, row 5, column subject: expected a value naming the row's group, found None$"),
    (lambda frame: frame.loc.__setitem__((4, "subject"), " "),
     r"^data, row 5, column subject: expected a value naming the row's group, found ' '$"),
    # s01's second row.
    (lambda frame: frame.loc.__setitem__((4, "wins"), -1),
     r'^data\[subject=s01\], row 2, column wins: expected a count of zero or more, found "-1"$'),
])
def test_refusals_name_the_row_or_the_group(change, message):
    frame = long_frame()
    change(frame)
    with pytest.raises(ValueError, match=message):
        raffletest.test_groups(frame, by="subject", columns=OWN_NAMES, **RUN)


@pytest.mark.filterwarnings("ignore::raffletest.RaffleWarning")
def test_groups_of_many_rows_are_tested_whole():
    many = pandas.DataFrame(dict(g=["big"] * 5000 + ["small"] * 3, x=[1 + i % 5 for i in range(5003)], y=2,
                                 a=[3 + i % 3 for i in range(5003)], b=4))
    table = raffletest.test_groups(many, by="g", replicates=10, seed=1)
    assert list(table["rows"]) == [5000, 3]


def test_a_missing_group_column_is_refused():
    with pytest.raises(ValueError, match="the data have no column 'site' to group by"):
        raffletest.test_groups(long_frame(), by="site", columns=OWN_NAMES, **RUN)
