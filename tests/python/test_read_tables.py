# read_data on tables, with columns, null and by: the program's reader, so
# that a table gives the numbers of the native file of its rows, and the
# program's refusals.
import json
import subprocess

import numpy as np
import pytest

import raffletest

from conftest import EXAMPLE

NATIVE = "2.5 0.5 3\n20 20 14 16\n0.1 15 25 9\n10 30 6 22\n"
TABLE = "site,X,y,A,b\nnorth,20,20,14,16\nsouth,0.1,15,25,9\nnorth,10,30,6,22\n"


def columns_of(data):
    return {name: data[name].tolist() for name in ("x", "y", "a", "b")} | {"r0": data["r0"], "t0": data["t0"]}


def test_a_table_reads_as_the_native_file_of_its_rows(data_file):
    native = raffletest.read_data(data_file(NATIVE, name="native.txt"))
    for name, text in (("t.csv", TABLE), ("t.txt", TABLE.replace(",", "\t")), ("t", TABLE.replace(",", ";"))):
        table = raffletest.read_data(data_file(text, name=name), null=(2.5, 0.5))
        assert columns_of(table) == columns_of(native), name
    assert raffletest.read_data(data_file(TABLE, name="t.csv"), null="2.5, 0.5")["r0"] == 2.5
    # Without a null: the fair raffle.
    fair = raffletest.read_data(data_file(TABLE, name="t.csv"))
    assert (fair["r0"], fair["t0"]) == (1.0, 1.0)
    assert fair["x"].tolist()[1] == float(np.float32(0.1))


def test_columns_by_other_names_and_null_in_place_of_a_native_header(data_file):
    path = data_file("stake,other,wins,losses\n20,20,14,16\n", name="t.csv")
    for columns in (["Stake", "OTHER", "wins", "losses"], ("stake", "other", "wins", "losses"), "stake, other,wins,losses"):
        assert raffletest.read_data(path, columns=columns)["b"].tolist() == [16], columns
    native = raffletest.read_data(data_file(NATIVE, name="native.txt"), null=[1, 0.25])
    assert (native["r0"], native["t0"]) == (1.0, 0.25)


def test_by_gives_a_data_set_per_group_in_order(data_file):
    groups = raffletest.read_data(data_file(TABLE, name="long.csv"), by="SITE")
    assert list(groups) == ["north", "south"]
    assert groups["north"]["a"].tolist() == [14, 6]
    assert groups["south"]["x"].tolist() == [float(np.float32(0.1))]


def test_a_group_tested_gives_the_programs_line_for_it(data_file, program, tmp_path):
    rows = "".join(f"{'p' if i % 2 else 'q'},{10 + i},{30 - i},{i + 3},{12 - i}\n" for i in range(10))
    path = data_file("g,x,y,a,b\n" + rows, name="long.csv")
    groups = raffletest.read_data(path, by="g")
    completed = subprocess.run([program, "--seed", "5", "--replicates", "2000", "--json", "-", "--by", "g", path.name],
                               cwd=tmp_path, capture_output=True, text=True, timeout=300)
    assert completed.returncode == 0, completed.stderr
    documents = [json.loads(line) for line in completed.stdout.splitlines()]
    assert [(document["file"], document["group"]) for document in documents] == [("long.csv", "q"), ("long.csv", "p")]
    for document, (value, data) in zip(documents, groups.items()):
        result = raffletest.test(data, seed=5, replicates=2000, threads=2)
        assert result.tests["t"].count == document["tests"][1]["count"], value
        assert result.r == document["observed"]["r"], value


@pytest.mark.parametrize("call, error, message", [
    (lambda path: raffletest.read_data(path, columns=["x", "y", "a"]), ValueError,
     "invalid columns: expected four column names, for x, y, a and b, found 3"),
    (lambda path: raffletest.read_data(path, columns="x,y,a,X"), ValueError,
     "invalid columns: the column name \"X\" is given twice"),
    (lambda path: raffletest.read_data(path, columns=[1, 2, 3, 4]), TypeError, "a column name must be a str"),
    (lambda path: raffletest.read_data(path, columns=4), TypeError, "columns must be four names"),
    (lambda path: raffletest.read_data(path, null=(1, -1)), ValueError,
     "invalid null: t0: expected a null value of zero or more"),
    (lambda path: raffletest.read_data(path, null=(1,)), ValueError, "expected two numbers r0, t0"),
    (lambda path: raffletest.read_data(path, null=float("nan")), TypeError, "null must be two numbers"),
    (lambda path: raffletest.read_data(path, by=""), ValueError, "invalid by: an empty column name"),
    (lambda path: raffletest.read_data(path, by=3), TypeError, "by must be a column name"),
    (lambda path: raffletest.read_data(path, by="subject"), ValueError,
     "t.csv, line 1: the header has no column \"subject\"; its columns are \"site\", \"X\", \"y\", \"A\", \"b\"$"),
])
def test_settings_and_tables_refused(data_file, call, error, message):
    path = data_file(TABLE, name="t.csv")
    with pytest.raises(error, match=message.replace("(", r"\(").replace(")", r"\)")):
        call(path)


def test_a_table_refused_names_its_line_and_column(data_file):
    with pytest.raises(ValueError, match=r"t\.csv, line 3, column A: expected a whole decimal integer, found \"2\.5\"$"):
        raffletest.read_data(data_file(TABLE.replace("25", "2.5"), name="t.csv"))
    with pytest.raises(ValueError, match="which has no columns to group by"):
        raffletest.read_data(EXAMPLE, by="x")
