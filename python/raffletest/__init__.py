"""The Monte Carlo likelihood test of the fair raffle model, from Python.

The model gives each of a row's n = a + b outcomes to the first side with
probability p = x^t / (x^t + r y^t); raffletest.test estimates r and t and
tests them against the null hypothesis (r0, t0) with simulated data sets,
exactly as the command line program raffletest does: the same data, seed,
replicate count and random source give the same numbers, and
Result.to_dict() is the program's JSON document (--json).

    >>> import raffletest
    >>> data = raffletest.read_data("raffledata.txt")
    >>> result = raffletest.test(data, seed=42)
    >>> result.tests["t"].p
    0.17331
    >>> result.to_frame()            # the tests as a pandas DataFrame

A DataFrame of its own names, and one data set per subject:

    >>> raffletest.test(frame, columns={"x": "left", "y": "right", "a": "wins", "b": "losses"}, seed=42)
    >>> raffletest.test_groups(frame, by="subject", columns=..., seed=42)   # the --table rows
    >>> raffletest.power(data, alternatives=[(1, 1.3)], seed=42)          # the tests' power (--power)

The computation is the program's own (the compiled part, raffletest._core).
"""

from __future__ import annotations

import io
import os
import sys
import warnings
from typing import TYPE_CHECKING, Any, Dict, Hashable, Mapping, Optional, Sequence, Tuple, Union

import numpy

from . import _core, _data
from ._result import (DataDescription, ExpectedCounts, FreeFit, GoodnessOfFit, Interval, IntervalEnd, JointTest, Null, Observed,
                      ProfileInterval, ProfileIntervals, Quantile, Result, RunWarning, TAtZero, TailTest,
                      pandas_module)

if TYPE_CHECKING:
    import pandas

__all__ = ["test", "test_groups", "power", "read_data", "Result", "RaffleWarning", "TailTest", "JointTest", "Null",
           "Interval", "Quantile", "ProfileIntervals", "ProfileInterval", "IntervalEnd", "TAtZero", "FreeFit",
           "GoodnessOfFit", "ExpectedCounts", "DataDescription", "Observed", "RunWarning"]
__version__: str = _core.__version__

MAX_ROWS: int = _core.MAX_ROWS
MAX_THREADS = 4096
COLUMNS = _data.FIELDS

# The public parts print as raffletest.TailTest, where they are found.
for _public in (Result, TailTest, JointTest, Null, Interval, Quantile, ProfileIntervals, ProfileInterval,
                IntervalEnd, TAtZero, FreeFit, GoodnessOfFit, ExpectedCounts, DataDescription, Observed, RunWarning):
    _public.__module__ = __name__
del _public

# What test and test_groups take: a column of numbers, a mapping of columns,
# names of columns.
Column = Union[Sequence[float], numpy.ndarray, "pandas.Series"]
Data = Union[Mapping[Hashable, Any], "pandas.DataFrame"]
ColumnNames = Union[str, Sequence[str], Mapping[str, Hashable]]
Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class RaffleWarning(UserWarning):
    """A condition under which the estimates or the reference distributions
    do not mean what they seem to (the program's warnings)."""


def read_data(path: Path, columns: Optional[ColumnNames] = None, null: Union[None, str, Sequence[float]] = None,
              by: Optional[str] = None) -> Dict[str, Any]:
    """Reads a data file as the program reads one: a dict with the columns x,
    y (float arrays, the values as read, in single precision), a, b (integer
    arrays) and the floats r0, t0.

    The file is of the program's own form (header r0 t0 N, then N rows
    x y a b), or a table with a header of column names: a name ending in .csv
    or .tsv, or a file whose first line names its columns (separated by
    commas, tabs, semicolons or white space).

    path     a str, bytes or os.PathLike object, as open() takes it; a name
             with a null character raises ValueError
    columns  a table's columns of x, y, a and b: four names, one str
             "X,Y,A,B", or a dict from some of x, y, a, b to the table's
             names (default x, y, a, b, matched ignoring case)
    null     the null hypothesis (r0, t0): two numbers, or one str "R0,T0";
             by default a table's is (1, 1) and a native file's its header's,
             which a null given takes the place of
    by       a table's column whose values split it into data sets: then the
             result is a dict of such dicts by the column's value, in the
             order the values first appear

    These are the program's --columns, --null and --by, and a value they
    would refuse raises ValueError. A file that cannot be read raises
    OSError, one that breaks the data file's rules ValueError, each with the
    program's message. Fields after the N rows of a native file are not read;
    that is told with a RaffleWarning.

    Example:

        >>> data = raffletest.read_data("raffledata.txt")       # the program's example
        >>> data["a"].sum(), data["r0"]
        (236, 1.0)
        >>> site = raffletest.read_data("site.csv", columns={"a": "wins", "b": "losses"}, null=(1, 0.5))
        >>> groups = raffletest.read_data("long.csv", by="subject")  # {"s01": {...}, "s02": {...}}
    """
    names = None if columns is None else _data.column_names(columns)
    null_texts = None if null is None else _data.null_texts(null)
    if by is not None and not isinstance(by, str):
        raise TypeError(f"by must be a column name (str), not {type(by).__name__}")
    found, warning = _core.read_data(*_path_bytes_and_text(path), names, null_texts, by)
    if warning is not None:
        warnings.warn(warning, RaffleWarning, stacklevel=2)
    return found if by is None else dict(found)


def test(x: Union[Column, Data], y: Optional[Column] = None, a: Optional[Column] = None,
         b: Optional[Column] = None, r0: Optional[float] = None, t0: Optional[float] = None,
         replicates: int = 100000, seed: Optional[int] = None, threads: Optional[int] = None,
         generator: Optional[str] = None, free_r_test: bool = False,
         columns: Optional[ColumnNames] = None, fit: str = "simplex") -> Result:
    """The test of the null hypothesis (r0, t0) on the rows (x, y, a, b).

    Either four sequences (or NumPy arrays) of equal length, x and y the two
    sides' quantities, a and b their counts; or, as the first argument
    alone, a mapping such as a pandas DataFrame or read_data's dict with the
    columns x, y, a, b (and r0, t0 when the data name their null).

    r0, t0     the null hypothesis; by default the data's own, else (1, 1)
    replicates data sets simulated under each null, 1 to 2147483647
    seed       0 to 4294967295; by default the clock's, as the program's
    threads    threads for the replicates, 1 to 4096; by default one for
               each processor the process may use, its affinity mask and
               CPU quota counted (the numbers do not depend on it)
    generator  "classic" or "precise"; by default the program's rule
    free_r_test  also test t = 0 with r left free (a third set of replicates)
    fit        how each count set is fitted, the command line's --fit:
               "simplex" (the default: the classic search, whose results
               are the classic program's to the bit) or "newton" (Newton's
               method: the maximum itself, several times faster; estimates
               differ in their last digits, p-values within their Monte
               Carlo error, and counts separated by the ratio x/y have
               t = inf)
    columns    the mapping's own names of x, y, a and b: a dict from some
               of them to the data's names (the others keep theirs), four
               names in that order, or one str "X,Y,A,B"

    Returns a Result; each of its warnings is also issued as a RaffleWarning.
    Data that break the data file's rules raise ValueError with its message,
    which names the data "data", the row (counted from 1) and the field, or
    with columns given the column by the data's name:
    "data, row 2, column wins: expected a count of zero or more, found "-1"".
    The computation releases the interpreter's lock, and Ctrl+C stops it with
    KeyboardInterrupt.

    Example:

        >>> import pandas as pd
        >>> frame = pd.DataFrame({"left": [20, 35, 10], "right": [20, 15, 30],
        ...                       "wins": [14, 25, 6], "losses": [16, 9, 22]})
        >>> result = raffletest.test(frame, columns={"x": "left", "y": "right", "a": "wins", "b": "losses"},
        ...                          seed=42, replicates=20000)
        >>> result.tests["t"].count, round(result.t, 4)
        (5632, 1.196)
        >>> result.to_frame()[["name", "count", "p"]]
             name  count        p
        0       r   8302  0.41510
        1       t   5632  0.28160
        2  t_zero      0  0.00000
        3   joint  16025  0.80125
    """
    labels = _data.FIELDS
    if y is None and a is None and b is None:
        if columns is not None:
            labels = _data.column_labels(columns)
        found, r0, t0 = _columns_of_mapping(x, labels, r0, t0)
    elif columns is not None:
        raise TypeError("columns names the columns of one mapping (a DataFrame, a dict); "
                        "give it alone, without y, a and b")
    elif x is None or y is None or a is None or b is None:
        raise TypeError("give the four columns x, y, a and b, or one mapping that holds them")
    else:
        found = (x, y, a, b)
    named = columns is not None
    values = [_data.values_of(column) for column in found]
    plan = _plan(replicates, seed, threads, generator, fit)
    return _tested(values, r0, t0, "data", labels if named else None, plan, free_r_test, stacklevel=3)[0]


def test_groups(data: Data, by: Hashable, r0: Optional[float] = None, t0: Optional[float] = None,
                replicates: int = 100000, seed: Optional[int] = None, threads: Optional[int] = None,
                generator: Optional[str] = None, free_r_test: bool = False,
                columns: Optional[ColumnNames] = None, fit: str = "simplex") -> "pandas.DataFrame":
    """Tests each group of a mapping's rows (a pandas DataFrame, a dict of
    columns) on its own, the groups being the rows of each value of the
    column `by`, in the order the values first appear: the command line's
    --by. Every group is tested with the same options and the same seed (by
    default the clock's, taken once), and gives what raffletest.test gives
    for its rows alone.

    Returns the command line's --table as a pandas DataFrame: one row per
    group, with the table's columns (file, group, seed, replicates, generator, r0,
    t0, rows, r, t, the interval ends, each test's tail, count and p, the
    joint test, the goodness of fit, warnings, error, fit), as pandas reads the
    program's table (pandas.read_csv with keep_default_na=False,
    na_values=[""]), the numbers to the bit; the column "group" holds each
    group's value and "file" the data's name, "data", as the program's table
    of a file's groups has them. The other arguments are raffletest.test's.

    A missing group value (None, NaN, a blank text) raises ValueError, and
    so does a group whose data the data file's rules refuse, its message
    naming the group: "data[subject=s02], row 3, column wins: ...". Each
    group's warnings are issued as RaffleWarnings, named so too.

    Example:

        >>> frame = pd.read_csv("long.csv")       # columns subject, x, y, a, b
        >>> table = raffletest.test_groups(frame, by="subject", seed=42)
        >>> table[["group", "r", "t", "t_p", "t_zero_p"]]
    """
    pandas = pandas_module()
    labels = _data.FIELDS if columns is None else _data.column_labels(columns)
    found, r0, t0 = _columns_of_mapping(data, labels, r0, t0)
    try:
        group_column = data[by]
    except KeyError:
        raise ValueError(f"the data have no column {by!r} to group by") from None
    group_values = _data.values_of(group_column)
    values = [_data.values_of(column) for column in found]
    lengths = {len(column) for column in values} | {len(group_values)}
    if len(lengths) != 1:
        raise ValueError(f"the columns differ in length: {', '.join(str(len(column)) for column in values)}, "
                         f"and {len(group_values)} in {_data.name_shown(by)}")
    plan = _plan(replicates, seed, threads, generator, fit)
    groups = _data.groups_of(group_values, by)
    rows = []
    for value, positions in groups.items():
        group = [[column[position] for position in positions] for column in values]
        name = f"data[{_data.name_shown(by)}={value}]"
        rows.append(_tested(group, r0, t0, name, labels if columns is not None else None, plan, free_r_test,
                            stacklevel=3, warning_prefix=name + ": ")[1])
    table = pandas.read_csv(io.StringIO(_core.table_header(bool(free_r_test)) + "".join(rows)),
                            keep_default_na=False, na_values=[""], float_precision="round_trip")
    # As the program's table of a file's groups: the data's name in "file",
    # the group's value in "group" (its text in the CSV may carry the
    # apostrophe that keeps a spreadsheet from taking it for a formula).
    table["file"] = "data"
    table["group"] = list(groups)
    return table


def power(data: Data, alternatives: Sequence[Tuple[float, float]], r0: Optional[float] = None,
          t0: Optional[float] = None, replicates: int = 100000, power_replicates: int = 10000,
          alpha: float = 0.05, seed: Optional[int] = None, threads: Optional[int] = None,
          generator: Optional[str] = None, free_r_test: bool = False,
          columns: Optional[ColumnNames] = None, fit: str = "simplex") -> "pandas.DataFrame":
    """The power of each test at the alternatives (r1, t1): the command
    line's --power. For each alternative, power_replicates data sets are drawn
    on the data's design (each row's x, y and n) under it, fitted as the
    replicates are, and each is judged by every test of the run as if it were
    the observed data set; a rejection is a p (as the run gives it for that
    data set) at most alpha. The run itself is raffletest.test's, with the
    same arguments; its own numbers do not change.

    data         a mapping with the columns x, y, a, b, as raffletest.test takes it
    alternatives a sequence of pairs (r1, t1), each finite and not negative
    power_replicates  data sets drawn under each alternative, 1 to 2147483647
    alpha        the level, between 0 and 1
    fit          "simplex" or "newton", as raffletest.test's fit

    Returns a pandas DataFrame, one row per alternative and test (r, t,
    t_zero, joint; the test of t = 0 with r left free is left out, since its
    null is the observed data's own): r1, t1, test, rejections, power (the
    rejections over power_replicates), standard_error (its Monte Carlo
    standard error, sqrt(power (1 - power) / power_replicates)), alpha and
    power_replicates. At the alternative (r0, t0) the power of the r and t
    tests is their size, about 2 alpha, since each rejects in either
    direction; the joint test's is about alpha.

    Example:

        >>> table = raffletest.power(data, alternatives=[(1, 1), (1, 1.3)], seed=42)
        >>> table[table.test == "t"][["t1", "power", "standard_error"]]
    """
    pandas = pandas_module()
    pairs = []
    for alternative in alternatives:
        try:
            r1, t1 = (float(value) for value in alternative)
        except (TypeError, ValueError):
            raise ValueError(f"an alternative is a pair (r1, t1) of numbers, not {alternative!r}") from None
        if not (numpy.isfinite(r1) and numpy.isfinite(t1)) or r1 < 0 or t1 < 0:
            raise ValueError(f"the alternative ({r1}, {t1}) is outside the model's range: "
                             "r1 and t1 must be finite numbers of 0 or more")
        pairs.append((r1, t1))
    if not pairs:
        raise ValueError("give at least one alternative (r1, t1)")
    power_replicates = _data.whole_number("power_replicates", power_replicates, 1, 2**31 - 1)
    alpha = float(alpha)
    if not 0.0 < alpha < 1.0:
        raise ValueError(f"alpha must lie between 0 and 1, not {alpha}")
    labels = _data.FIELDS if columns is None else _data.column_labels(columns)
    found, r0, t0 = _columns_of_mapping(data, labels, r0, t0)
    values = [_data.values_of(column) for column in found]
    plan = _plan(replicates, seed, threads, generator, fit)
    result = _tested(values, r0, t0, "data", labels if columns is not None else None, plan, free_r_test,
                     stacklevel=3, power=(pairs, power_replicates, alpha))[0]
    rows = []
    for alternative in result.to_dict()["power"]:
        for made in alternative["tests"]:
            rows.append({"r1": alternative["r"], "t1": alternative["t"], "test": made["name"],
                         "rejections": made["rejections"], "power": made["power"],
                         "standard_error": made["standard_error"], "alpha": alternative["alpha"],
                         "power_replicates": alternative["replicates"]})
    return pandas.DataFrame(rows, columns=["r1", "t1", "test", "rejections", "power", "standard_error", "alpha",
                                           "power_replicates"])


def _plan(replicates: Any, seed: Any, threads: Any, generator: Any, fit: Any) -> Tuple[int, int, int, str, str]:
    """The run's settings as the compiled part takes them, checked."""
    replicates = _data.whole_number("replicates", replicates, 1, 2**31 - 1)
    seed = _core.clock_seed() if seed is None else _data.whole_number("seed", seed, 0, 2**32 - 1)
    threads = 0 if threads is None else _data.whole_number("threads", threads, 1, MAX_THREADS)
    if generator not in (None, "classic", "precise"):
        raise ValueError(f"invalid generator {generator!r}: expected 'classic' or 'precise'")
    if fit not in ("simplex", "newton"):
        raise ValueError(f"invalid fit {fit!r}: expected 'simplex' or 'newton'")
    return replicates, seed, threads, generator or "", fit


def _tested(values, r0, t0, name, labels, plan, free_r_test, stacklevel, warning_prefix="", power=((), 10000, 0.05)):
    """One data set tested: its Result and --table row. Refusals name the
    data `name`, and with labels the columns by them."""
    names = _data.FIELDS if labels is None else [_data.name_shown(label) for label in labels]
    text = _data.data_text(values, 1.0 if r0 is None else r0, 1.0 if t0 is None else t0, names)
    replicates, seed, threads, generator, fit = plan
    try:
        document, summary, samples, row = _core.analyse(text, name, replicates, seed, threads, generator,
                                                        bool(free_r_test), fit, list(power[0]), power[1], power[2])
    except ValueError as refused:
        if labels is None:
            raise
        raise ValueError(_data.with_column_names(str(refused), name, labels)) from None
    result = Result(document, summary, samples)
    for warning in result.warnings:
        warnings.warn(warning_prefix + warning.message, RaffleWarning, stacklevel=stacklevel)
    return result, row


def _columns_of_mapping(data, labels, r0, t0):
    """The columns of x, y, a and b of a mapping by their labels, and the
    null it names where the caller names none."""
    found = _data.columns_of_mapping(data, labels)
    return found, _data.null_of_mapping(data, "r0", r0), _data.null_of_mapping(data, "t0", t0)


def _path_bytes_and_text(path: Any) -> Tuple[bytes, str]:
    """A path (str, bytes or os.PathLike) as open() takes it: its bytes for
    the system, and its text for messages, where bytes that are not
    characters of the file system's encoding are shown as escapes (\\xff)."""
    encoded = os.fsencode(path)
    return encoded, encoded.decode(sys.getfilesystemencoding(), "backslashreplace")
