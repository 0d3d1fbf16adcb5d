# The data as Python gives them: every form of the columns gives the same
# test; bad values are refused with the message the program gives the same
# data file; read_data reads a file as the program does; bad arguments.
import math
import os
import pathlib
import subprocess

import numpy as np
import pytest

import raffletest
from conftest import EXAMPLE, without_wall_time

try:
    import pandas
except ImportError:
    pandas = None

ROWS = dict(x=[20, 35.5, 10, 50], y=[20, 15, 30.25, 25], a=[14, 25, 6, 31], b=[16, 9, 22, 14])
RUN = dict(seed=5, replicates=400, threads=1)


def document(result):
    return without_wall_time(result.to_dict())


@pytest.fixture(scope="module")
def expected():
    return document(raffletest.test(**ROWS, **RUN))


def as_tuples(rows):
    return {name: tuple(values) for name, values in rows.items()}


def as_arrays(rows, quantity_type, count_type):
    return {name: np.array(values, dtype=quantity_type if name in "xy" else count_type)
            for name, values in rows.items()}


FORMS = {
    "tuples in a dict": lambda: (as_tuples(ROWS),),
    "float32 and int32 arrays": lambda: tuple(as_arrays(ROWS, np.float32, np.int32).values()),
    "float64 and uint16 arrays in a dict": lambda: (as_arrays(ROWS, np.float64, np.uint16),),
    "whole float counts": lambda: (ROWS["x"], ROWS["y"], [float(v) for v in ROWS["a"]], np.array(ROWS["b"], float)),
    "lists of NumPy scalars": lambda: tuple([np.float32(v) if name in "xy" else np.int64(v) for v in values]
                                            for name, values in ROWS.items()),
}
if pandas is not None:
    FORMS["pandas DataFrame"] = lambda: (pandas.DataFrame(ROWS),)
    FORMS["DataFrame with constant r0 and t0 columns"] = lambda: (pandas.DataFrame({**ROWS, "r0": 1.0, "t0": 1}),)


@pytest.mark.parametrize("form", FORMS)
def test_every_form_of_the_columns_gives_the_same_test(form, expected):
    assert document(raffletest.test(*FORMS[form](), **RUN)) == expected


def test_a_mapping_names_its_null_unless_the_call_does():
    rows = {**ROWS, "r0": 0.5, "t0": 2.0}
    assert raffletest.test(rows, **RUN).to_dict()["data"] == {
        "r0": 0.5, "t0": 2.0, "declared_rows": 4, "rows": 4, "fields_after_rows": 0,
        "fields_after_rows_is_lower_bound": False}
    called = raffletest.test(rows, r0=1.5, **RUN).to_dict()["data"]
    assert (called["r0"], called["t0"]) == (1.5, 2.0)
    assert raffletest.test(ROWS, **RUN).to_dict()["data"]["t0"] == 1.0


def data_text(rows, r0=1, t0=1):
    lines = [f"{r0} {t0} {len(rows)}"] + [" ".join(map(str, row)) for row in rows]
    return "\n".join(lines) + "\n"


GOOD_ROWS = [(20, 20, 14, 16), (35, 15, 25, 9), (10, 30, 6, 22)]


def replaced(row, field, value):
    rows = [list(r) for r in GOOD_ROWS]
    rows[row]["xyab".index(field)] = value
    return rows


# Data that a data file may not hold: the rows given to the module, and the
# same rows as the data file's text given to the program.
REFUSED = {
    "negative count": (replaced(1, "a", -1), 1, 1),
    "negative quantity": (replaced(0, "y", -2.5), 1, 1),
    "count not whole": (replaced(2, "b", 2.5), 1, 1),
    "count beyond 32 bits": (replaced(2, "a", 2**31), 1, 1),
    "row total beyond 32 bits": ([(1, 1, 2**31 - 10, 11)], 1, 1),
    "quantity beyond the float range": (replaced(1, "x", 1e39), 1, 1),
    "negative null": (GOOD_ROWS, 1, -0.5),
}


@pytest.mark.parametrize("case", REFUSED)
def test_refused_data_give_the_programs_message(case, program, tmp_path):
    rows, r0, t0 = REFUSED[case]
    (tmp_path / "data").write_text(data_text(rows, r0, t0))
    refused = subprocess.run([program, "--seed", "1", "data"], cwd=tmp_path, capture_output=True, text=True,
                             stdin=subprocess.DEVNULL, timeout=60)
    assert refused.returncode == 1
    message = refused.stderr.splitlines()[0]
    assert message.startswith("data")
    columns = [list(column) for column in zip(*rows)]
    with pytest.raises(ValueError) as raised:
        raffletest.test(*columns, r0=r0, t0=t0, replicates=10, seed=1)
    assert str(raised.value) == message


# Values no data file can hold: the reader's message names the field.
@pytest.mark.parametrize("column, value, message", [
    ("x", math.nan, 'data, row 2, field x: expected a decimal number, found "nan"'),
    ("y", math.inf, 'data, row 2, field y: expected a decimal number, found "inf"'),
    ("b", math.nan, 'data, row 2, field b: expected a whole decimal integer, found "nan"'),
])
def test_values_beyond_a_data_file_are_refused_as_the_file_would_be(column, value, message):
    rows = {name: list(values) for name, values in ROWS.items()}
    rows[column][1] = value
    with pytest.raises(ValueError, match=message):
        raffletest.test(rows, replicates=10, seed=1)


def test_a_nan_in_a_frame_column_is_refused():
    if pandas is None:
        pytest.skip("pandas is not installed")
    frame = pandas.DataFrame(ROWS)
    frame.loc[3, "a"] = None
    with pytest.raises(ValueError, match='row 4, field a: expected a whole decimal integer, found "nan"'):
        raffletest.test(frame, replicates=10, seed=1)


@pytest.mark.parametrize("call, error, message", [
    (lambda: raffletest.test([1, 2], [1, 2], [1], [1, 2]), ValueError, "x, y, a and b differ in length: 2, 2, 1, 2"),
    (lambda: raffletest.test({"x": [1], "y": [1], "a": [1]}), ValueError, "no column 'b'"),
    (lambda: raffletest.test([1], [1], [1]), TypeError, "four columns"),
    (lambda: raffletest.test([1], ["1"], [1], [1]), TypeError, "y values must be numbers, not str"),
    (lambda: raffletest.test([1], [1], [True], [1]), TypeError, "a values must be numbers, not bool"),
    (lambda: raffletest.test({**ROWS, "r0": [1, 2, 2, 2]}), ValueError, "r0 column holds 2 different values"),
    (lambda: raffletest.test(ROWS, replicates=0), ValueError, "invalid replicates 0: expected a whole number from 1"),
    (lambda: raffletest.test(ROWS, replicates=2.5), ValueError, "invalid replicates 2.5"),
    (lambda: raffletest.test(ROWS, seed=-1), ValueError, "invalid seed -1: expected a whole number from 0 to 4294967295"),
    (lambda: raffletest.test(ROWS, seed=2**32), ValueError, "invalid seed 4294967296"),
    (lambda: raffletest.test(ROWS, threads=0), ValueError, "invalid threads 0: expected a whole number from 1 to 4096"),
    (lambda: raffletest.test(ROWS, threads=4097), ValueError, "invalid threads 4097"),
    (lambda: raffletest.test(ROWS, generator="fast"), ValueError, "invalid generator 'fast'"),
    (lambda: raffletest.test(ROWS, fit="Newton"), ValueError, "invalid fit 'Newton': expected 'simplex' or 'newton'"),
    # Refused before anything is allocated, as the program refuses it.
    (lambda: raffletest.test(ROWS, replicates=2**31 - 1, seed=1), MemoryError,
     "Not enough memory for 2147483647 replicates: the run would take up to .* replicates fit$"),
])
def test_bad_arguments(call, error, message):
    with pytest.raises(error, match=message.replace("(", r"\(")):
        call()


def test_read_data_reads_as_the_program_does(data_file):
    path = data_file("0.7 1.25 2\n0.1 3 1 2\n1e-50 4.5 0 3\n")
    data = raffletest.read_data(path)
    assert (data["r0"], data["t0"]) == (float(np.float32(0.7)), 1.25)
    # Quantities in single precision as read, widened exactly; a value below
    # the float range as it rounds.
    assert data["x"].tolist() == [float(np.float32(0.1)), 0.0]
    assert data["y"].tolist() == [3.0, 4.5]
    assert (data["a"].tolist(), data["b"].tolist()) == ([1, 0], [2, 3])
    assert raffletest.read_data(str(EXAMPLE))["a"].sum() == 236


def test_read_data_refusals_name_the_file(data_file, tmp_path):
    missing = tmp_path / "missing.txt"
    with pytest.raises(OSError, match=f"Cannot open {missing}: No such file or directory"):
        raffletest.read_data(missing)
    with pytest.raises(ValueError, match=r"bad\.txt, row 1, field y: expected a decimal number, found \"3,5\" "
                                         r"\(use a dot as the decimal mark\)"):
        raffletest.read_data(data_file("1 1 1\n1 3,5 1 1\n", name="bad.txt"))


def test_fields_after_the_rows_are_told_when_read(data_file):
    path = data_file("1 1 1\n1 2 3 4\n5 6\n")
    with pytest.warns(raffletest.RaffleWarning, match=r"holds 2 more fields after the 1 row"):
        data = raffletest.read_data(path)
    assert data["x"].tolist() == [1.0]


def test_fields_after_the_rows_of_a_file_past_the_part_read_are_a_lower_bound(data_file):
    rows = "1 1 1\n1 2 3 4\n"  # 14 bytes: a field of "5 " starts at each even place after it
    limit = 32 << 20
    path = data_file(rows + "5 " * ((limit - len(rows)) // 2 + 10))
    counted = (limit - len(rows)) // 2
    with pytest.warns(raffletest.RaffleWarning, match=rf"holds at least {counted} more fields after the 1 row its "
                                                      r"header declares \(the rest of the file, past the part read, "
                                                      r"is not counted\)"):
        raffletest.read_data(path)


def test_read_data_takes_a_name_as_open_does(tmp_path):
    text = b"1 1 1\n1 2 3 4\n"
    # A name that is not UTF-8, as a POSIX system allows: by its bytes, or as
    # the str with escapes that os.listdir gives for it.
    odd = os.path.join(os.fsencode(tmp_path), b"caf\xe9.txt")
    with open(odd, "wb") as file:
        file.write(text)
    plain = tmp_path / "plain.txt"
    plain.write_bytes(text)
    for path in (odd, os.fsdecode(odd), bytes(plain), str(plain), plain):
        assert raffletest.read_data(path)["a"].tolist() == [3], path
    # A missing name that is not UTF-8 is shown with an escape for its byte.
    with pytest.raises(OSError, match=r"Cannot open .*miss\\xe9\.txt: No such file or directory"):
        raffletest.read_data(os.path.join(os.fsencode(tmp_path), b"miss\xe9.txt"))
    with pytest.raises(TypeError):
        raffletest.read_data(3.5)


def test_read_data_refuses_a_name_with_a_null_character_as_open_does(tmp_path, monkeypatch):
    # A file of the name before the null is there: it must not be read.
    monkeypatch.chdir(tmp_path)
    (tmp_path / "raffledata.txt").write_text("1 1 1\n1 2 3 4\n")
    for path in ("raffledata.txt\0junk", b"raffledata.txt\0junk", pathlib.Path("raffledata.txt\0junk")):
        with pytest.raises(ValueError, match="embedded null byte") as refused:
            raffletest.read_data(path)
        with pytest.raises(ValueError) as by_open:
            open(path)
        assert str(refused.value) == str(by_open.value), path


# A frame of its own names, as researchers' data come.
OWN_NAMES = {"x": "left", "y": "right", "a": "wins", "b": "losses"}


def renamed(rows, names=OWN_NAMES):
    return {names[name]: list(values) for name, values in rows.items()}


COLUMN_FORMS = {
    "a dict of all four": lambda: dict(columns=OWN_NAMES),
    "a dict of some, the others their own": lambda: dict(columns={"a": "wins", "b": "losses"},
                                                         data={**renamed(ROWS), "x": ROWS["x"], "y": ROWS["y"]}),
    "four names": lambda: dict(columns=["left", "right", "wins", "losses"]),
    "one str": lambda: dict(columns="left, right,wins,losses"),
}


@pytest.mark.parametrize("form", COLUMN_FORMS)
def test_columns_name_the_datas_own_columns(form, expected):
    given = COLUMN_FORMS[form]()
    data = given.pop("data", renamed(ROWS))
    data["unused"] = ["text"] * 4
    assert document(raffletest.test(data, **given, **RUN)) == expected
    if pandas is not None:
        assert document(raffletest.test(pandas.DataFrame(data), **given, **RUN)) == expected


# The reader's message, the column named as the data name it.
@pytest.mark.parametrize("column, value, message", [
    ("wins", -1, 'data, row 2, column wins: expected a count of zero or more, found "-1"'),
    ("losses", 2.5, 'data, row 2, column losses: expected a whole decimal integer, found "2.5"'),
    ("left", math.nan, 'data, row 2, column left: expected a decimal number, found "nan"'),
    ("right", -2.0, 'data, row 2, column right: expected a quantity of zero or more, found "-2.0"'),
    ("losses", 2**31 - 20, 'data, row 2, column losses: expected a count whose row total a \\+ b stays within '
                           '2147483647, found "2147483628"'),
])
def test_refusals_name_the_column_by_the_datas_name(column, value, message):
    data = renamed(ROWS)
    data[column][1] = value
    with pytest.raises(ValueError, match=f"^{message}$"):
        raffletest.test(data, columns=OWN_NAMES, replicates=10, seed=1)
    if pandas is not None:
        with pytest.raises(ValueError, match=f"^{message}$"):
            raffletest.test(pandas.DataFrame(data), columns=OWN_NAMES, replicates=10, seed=1)


@pytest.mark.parametrize("call, error, message", [
    (lambda: raffletest.test(renamed(ROWS), columns={"a": "wins", "z": "losses"}), ValueError,
     "invalid columns: 'z' is none of x, y, a and b"),
    (lambda: raffletest.test(renamed(ROWS), columns=["left", "right", "wins"]), ValueError,
     "invalid columns: expected four column names, for x, y, a and b, found 3"),
    (lambda: raffletest.test(renamed(ROWS), columns=["left", "left", "wins", "losses"]), ValueError,
     "invalid columns: the column 'left' is given twice"),
    (lambda: raffletest.test(renamed(ROWS), columns={**OWN_NAMES, "b": "lost"}), ValueError,
     "the data have no column 'lost': the columns x, y, a and b named by columns are needed"),
    (lambda: raffletest.test(renamed(ROWS), columns=4), TypeError, "columns must map x, y, a and b"),
    (lambda: raffletest.test(*ROWS.values(), columns=OWN_NAMES), TypeError, "columns names the columns of one mapping"),
    (lambda: raffletest.test({**renamed(ROWS), "wins": ["3"] * 4}, columns=OWN_NAMES), TypeError,
     "wins values must be numbers, not str"),
    (lambda: raffletest.test({**renamed(ROWS), "wins": [1, 2]}, columns=OWN_NAMES), ValueError,
     "left, right, wins and losses differ in length: 4, 4, 2, 4"),
])
def test_columns_refused(call, error, message):
    with pytest.raises(error, match=message.replace("(", r"\(")):
        call()


@pytest.mark.parametrize("call", [
    lambda: raffletest.test(ROWS, replicate=10),
    lambda: raffletest.test(ROWS, column=OWN_NAMES),
    lambda: raffletest.test_groups(ROWS, by="x", seeds=1),
    lambda: raffletest.read_data(EXAMPLE, column="x,y,a,b"),
])
def test_an_unknown_keyword_is_a_type_error(call):
    with pytest.raises(TypeError, match="unexpected keyword argument"):
        call()
