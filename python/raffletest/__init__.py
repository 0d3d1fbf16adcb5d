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

The computation is the program's own (the compiled part, raffletest._core).
This part turns Python's values into the data file's form, so that every
value is checked by the data file's rules and refused with its messages, and
gives the program's JSON document attributes and a readable form.
"""

import json
import math
import numbers
import os
import sys
import types
import warnings

from . import _core

__all__ = ["test", "read_data", "Result", "RaffleWarning"]
__version__ = _core.__version__

MAX_ROWS = _core.MAX_ROWS
MAX_THREADS = 4096
COLUMNS = ("x", "y", "a", "b")


class RaffleWarning(UserWarning):
    """A condition under which the estimates or the reference distributions
    do not mean what they seem to (the program's warnings)."""


def read_data(path, columns=None, null=None, by=None):
    """Reads a data file as the program reads one: a dict with the columns x,
    y (float arrays, the values as read, in single precision), a, b (integer
    arrays) and the floats r0, t0.

    The file is of the program's own form (header r0 t0 N, then N rows
    x y a b), or a table with a header of column names: a name ending in .csv
    or .tsv, or a file whose first line names its columns (separated by
    commas, tabs, semicolons or white space).

    path     a str, bytes or os.PathLike object, as open() takes it; a name
             with a null character raises ValueError
    columns  a table's columns of x, y, a and b: four names, or one str
             "X,Y,A,B" (default x, y, a, b, matched ignoring case)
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
    """
    names = None if columns is None else _column_names(columns)
    null_texts = None if null is None else _null_texts(null)
    if by is not None and not isinstance(by, str):
        raise TypeError(f"by must be a column name (str), not {type(by).__name__}")
    found, warning = _core.read_data(*_path_bytes_and_text(path), names, null_texts, by)
    if warning is not None:
        warnings.warn(warning, RaffleWarning, stacklevel=2)
    return found if by is None else dict(found)


def _column_names(columns):
    """read_data's columns as four names: a str is split at its commas, as
    --columns splits its value."""
    if isinstance(columns, str):
        return [name.strip(" \t") for name in columns.split(",")]
    if isinstance(columns, (bytes, numbers.Number)) or not hasattr(columns, "__iter__"):
        raise TypeError(f"columns must be four names, not {type(columns).__name__}")
    names = list(columns)
    for name in names:
        if not isinstance(name, str):
            raise TypeError(f"a column name must be a str, not {type(name).__name__}")
    return names


def _null_texts(null):
    """read_data's null as the texts of r0 and t0, each number written as the
    shortest text that reads back as the same double, so that the data
    file's reader rounds it as it rounds the same text in a file."""
    if isinstance(null, str):
        parts = [part.strip(" \t") for part in null.split(",")]
    elif isinstance(null, (bytes, numbers.Number)) or not hasattr(null, "__iter__"):
        raise TypeError(f"null must be two numbers (r0, t0), not {type(null).__name__}")
    else:
        values = list(null)
        parts = [_quantity_text(name, value) for name, value in zip(("r0", "t0"), values)]
        if len(values) != 2:
            parts = []
    if len(parts) != 2:
        raise ValueError(f"invalid null {null!r}: expected two numbers r0, t0")
    return tuple(parts)


def test(x, y=None, a=None, b=None, r0=None, t0=None, replicates=100000, seed=None, threads=None,
         generator=None, free_r_test=False):
    """The test of the null hypothesis (r0, t0) on the rows (x, y, a, b).

    Either four sequences (or NumPy arrays) of equal length, x and y the two
    sides' quantities, a and b their counts; or, as the first argument
    alone, a mapping such as a pandas DataFrame or read_data's dict with the
    columns x, y, a, b (and r0, t0 when the data name their null).

    r0, t0     the null hypothesis; by default the data's own, else (1, 1)
    replicates data sets simulated under each null, 1 to 2147483647
    seed       0 to 4294967295; by default the clock's, as the program's
    threads    threads for the replicates, 1 to 4096; by default one per
               processor (the numbers do not depend on it)
    generator  "classic" or "precise"; by default the program's rule
    free_r_test  also test t = 0 with r left free (a third set of replicates)

    Returns a Result; each of its warnings is also issued as a RaffleWarning.
    Data that break the data file's rules raise ValueError with its message.
    The computation releases the interpreter's lock, and Ctrl+C stops it with
    KeyboardInterrupt.
    """
    if y is None and a is None and b is None:
        columns, r0, t0 = _columns_of_mapping(x, r0, t0)
    elif x is None or y is None or a is None or b is None:
        raise TypeError("give the four columns x, y, a and b, or one mapping that holds them")
    else:
        columns = (x, y, a, b)
    text = _data_text(columns, 1.0 if r0 is None else r0, 1.0 if t0 is None else t0)
    replicates = _whole_number("replicates", replicates, 1, 2**31 - 1)
    seed = _core.clock_seed() if seed is None else _whole_number("seed", seed, 0, 2**32 - 1)
    threads = 0 if threads is None else _whole_number("threads", threads, 1, MAX_THREADS)
    if generator not in (None, "classic", "precise"):
        raise ValueError(f"invalid generator {generator!r}: expected 'classic' or 'precise'")
    document, summary, samples = _core.analyse(text, replicates, seed, threads, generator or "",
                                               bool(free_r_test))
    result = Result(document, summary, samples)
    for warning in result.warnings:
        warnings.warn(warning.message, RaffleWarning, stacklevel=2)
    return result


class Result:
    """What a test found: the program's JSON document as attributes.

    r, t, log_likelihood   the estimates and ln L there (observed)
    tests                  dict of the tests by name ("r", "t", "t_zero",
                           "t_zero_free_r"): name, parameter, null, estimate,
                           tail, count, replicates, p, p_plus_one,
                           standard_error, interval, reference_quantiles
    joint_test             the likelihood-ratio test of (r0, t0) as a whole
    profile_intervals      the 95% profile-likelihood intervals of r and t
    t_at_zero, goodness_of_fit
    warnings               list of (kind, message, ...)
    seed, generator, generator_reason, replicates, threads, data, version
    samples                dict of the sorted reference samples (NumPy
                           arrays) by the name of the test that reads them,
                           and "joint" for the joint test's statistics
    to_dict()              the JSON document as the program writes it
    summary()              the text of the program's --summary
    """

    def __init__(self, document, summary, samples):
        self._document = document
        self._summary = summary
        self.samples = samples
        found = json.loads(document)
        self.version = found["program"]["version"]
        self.seed = found["seed"]
        self.replicates = found["plan"]["replicates"]
        self.threads = found["plan"]["threads"]
        self.generator = found["generator"]["name"]
        self.generator_reason = found["generator"]["message"]
        self.data = _record(found["data"])
        self.observed = _record(found["observed"])
        self.r = self.observed.r
        self.t = self.observed.t
        self.log_likelihood = self.observed.log_likelihood
        self.tests = {test["name"]: _record(test) for test in found["tests"]}
        self.joint_test = _record(found["joint_test"])
        self.profile_intervals = _record(found["profile_intervals"])
        self.t_at_zero = _record(found["t_at_zero"])
        self.goodness_of_fit = _record(found["goodness_of_fit"])
        self.wall_time_seconds = found["wall_time_seconds"]
        self.warnings = [_record(warning) for warning in found["warnings"]]

    def to_dict(self):
        """The program's JSON document (--json) as Python values: the same
        keys, in the same order, with the same numbers."""
        return json.loads(self._document)

    def summary(self):
        """The readable summary the program's --summary prints."""
        return self._summary.strip("\n")

    def __repr__(self):
        data = self.data
        lines = [
            f"raffletest {self.version} result on {data.rows} {'row' if data.rows == 1 else 'rows'}, "
            f"null hypothesis (r0, t0) = ({data.r0!r}, {data.t0!r})",
            f"seed {self.seed}, {self.replicates} replicates on {self.threads} "
            f"{'thread' if self.threads == 1 else 'threads'}, {self.generator} random source "
            f"({self.generator_reason})",
            f"estimates: r = {self.r!r}, t = {self.t!r}, log-likelihood {self.log_likelihood!r}",
            "profile intervals (95%): " + _intervals_text(self.profile_intervals),
            "tests:",
        ]
        rows = [("name", "null (r, t)", "tail", "count", "p", "p_plus_one", "standard_error",
                 "interval (wilson, 95%)")]
        for test in [*self.tests.values(), self.joint_test]:
            rows.append((test.name, f"({test.null.r!r}, {test.null.t!r})", test.tail, str(test.count),
                         repr(test.p), repr(test.p_plus_one), repr(test.standard_error),
                         f"{test.interval.lower!r} to {test.interval.upper!r}"))
        widths = [max(len(row[column]) for row in rows) for column in range(len(rows[0]))]
        lines += ["  " + "  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip()
                  for row in rows]
        joint = self.joint_test
        lines.append(f"joint test: likelihood ratio {joint.statistic!r}, "
                     f"chi-square ({joint.chi_square_degrees_of_freedom} degrees of freedom) p "
                     f"{joint.chi_square_p!r}")
        lines.append("goodness of fit: " + _goodness_text(self.goodness_of_fit))
        if self.warnings:
            lines.append("warnings:")
            lines += [f"  {warning.kind}: {warning.message}" for warning in self.warnings]
        else:
            lines.append("warnings: none")
        return "\n".join(lines)


class _Record(types.SimpleNamespace):
    """One object of the JSON document, its members as attributes."""


def _record(value):
    if isinstance(value, dict):
        return _Record(**{key: _record(member) for key, member in value.items()})
    if isinstance(value, list):
        return [_record(member) for member in value]
    return value


def _end_text(end):
    return repr(end.value) if end.found else f"beyond {end.followed_to!r}"


def _intervals_text(intervals):
    if not intervals.computed:
        return f"not computed, {intervals.reason}"
    return "; ".join(f"{name} {_end_text(getattr(intervals, name).lower)} to "
                     f"{_end_text(getattr(intervals, name).upper)}" for name in ("r", "t"))


def _goodness_text(fit):
    if not fit.computed:
        return f"not computed, {fit.reason}"
    if fit.degrees_of_freedom is None:
        # Below 1 they mean nothing: the document has null, as the summary says.
        return f"no degrees of freedom ({fit.rows} {'row' if fit.rows == 1 else 'rows'} with trials)"
    return (f"at (r, t) = ({fit.r!r}, {fit.t!r}), deviance {fit.deviance!r} (p {fit.deviance_p!r}), "
            f"Pearson's X^2 {fit.pearson_chi_square!r} (p {fit.pearson_p!r}) on "
            f"{fit.degrees_of_freedom} degrees of freedom, dispersion {fit.dispersion!r}")


def _path_bytes_and_text(path):
    """A path (str, bytes or os.PathLike) as open() takes it: its bytes for
    the system, and its text for messages, where bytes that are not
    characters of the file system's encoding are shown as escapes (\\xff)."""
    encoded = os.fsencode(path)
    return encoded, encoded.decode(sys.getfilesystemencoding(), "backslashreplace")


def _columns_of_mapping(data, r0, t0):
    """The columns x, y, a, b of a mapping (a dict, a pandas DataFrame), and
    the null it names where the caller names none."""
    try:
        columns = tuple(data[name] for name in COLUMNS)
    except KeyError as missing:
        raise ValueError(f"the data have no column {missing}: the columns x, y, a and b are needed") from None
    except (TypeError, IndexError):
        raise TypeError("give the four columns x, y, a and b, or one mapping that holds them") from None
    return columns, _null_of_mapping(data, "r0", r0), _null_of_mapping(data, "t0", t0)


def _null_of_mapping(data, name, given):
    if given is not None or name not in data:
        return given
    value = data[name]
    if isinstance(value, (numbers.Number, str)):
        return value
    # A column of a frame made from read_data's dict: one value in every row.
    values = set(_values(value))
    if len(values) != 1:
        raise ValueError(f"the data's {name} column holds {len(values)} different values; it names one null")
    return values.pop()


def _values(column):
    if isinstance(column, (str, bytes)) or not hasattr(column, "__len__"):
        raise TypeError(f"a column must be a sequence of numbers, not {type(column).__name__}")
    return list(column.tolist() if hasattr(column, "tolist") else column)


def _data_text(columns, r0, t0):
    """The data file's text of the columns and the null: each value written
    as Python writes it (the shortest text that reads back as the same
    double), so that the data file's reader rounds it as it rounds the same
    text in a file. More rows than a data file may hold give the header alone,
    which the reader refuses."""
    x, y, a, b = (_values(column) for column in columns)
    lengths = [len(x), len(y), len(a), len(b)]
    if len(set(lengths)) != 1:
        raise ValueError("x, y, a and b differ in length: " + ", ".join(map(str, lengths)))
    header = f"{_quantity_text('r0', r0)} {_quantity_text('t0', t0)} {lengths[0]}\n"
    if lengths[0] > MAX_ROWS:
        return header
    rows = (f"{_quantity_text('x', row[0])} {_quantity_text('y', row[1])} "
            f"{_count_text('a', row[2])} {_count_text('b', row[3])}\n" for row in zip(x, y, a, b))
    return header + "".join(rows)


def _number(name, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} values must be numbers, not {type(value).__name__}")
    return value


def _quantity_text(name, value):
    value = _number(name, value)
    return str(int(value)) if isinstance(value, numbers.Integral) else repr(float(value))


def _count_text(name, value):
    value = _number(name, value)
    if isinstance(value, numbers.Integral):
        return str(int(value))
    value = float(value)
    # A whole float is the count it names; any other is refused by the reader.
    return str(int(value)) if math.isfinite(value) and value.is_integer() else repr(value)


def _whole_number(name, value, lowest, highest):
    whole = isinstance(value, numbers.Integral) or (isinstance(value, float) and value.is_integer())
    if isinstance(value, bool) or not whole or not lowest <= value <= highest:
        raise ValueError(f"invalid {name} {value!r}: expected a whole number from {lowest} to {highest}")
    return int(value)
