"""What a test found: the program's JSON document (--json) as a Result of
public, documented parts, a short printed form, and pandas DataFrames.

Each part is a frozen dataclass whose fields are the members of its object
in the document, by the same names; a member the document leaves out (the
profile intervals of data that have none, an interval end not found) is
None. Their printed forms show the chief fields rounded to six significant
digits; the full values are the fields themselves.
"""

from __future__ import annotations

import json
import math
import textwrap
from dataclasses import dataclass, field, fields, replace
from typing import TYPE_CHECKING, Any, ClassVar, Dict, List, Mapping, Optional, Tuple

if TYPE_CHECKING:
    import pandas

# The printed result keeps within this many columns.
PRINTED_WIDTH = 100


def _short(value: Any, digits: int = 6) -> str:
    """A value as a part's printed form shows it: a float rounded."""
    if isinstance(value, float):
        return repr(float(format(value, f".{digits}g"))) if math.isfinite(value) else repr(value)
    if isinstance(value, (list, tuple)):
        return f"[{len(value)} {'item' if len(value) == 1 else 'items'}]"
    return repr(value)


def _infinite_if_null(value: Any) -> Any:
    """An estimate of the document: null there is an infinite estimate
    (the estimates are never negative), inf here."""
    return math.inf if value is None else value


class _Part:
    """A part of the result: built from its object of the JSON document,
    printed with the fields of _shown that are not None."""

    _shown: ClassVar[Tuple[str, ...]] = ()
    _nested: ClassVar[Dict[str, Any]] = {}

    @classmethod
    def _from_document(cls, members: Mapping[str, Any]):
        values = {}
        for part_field in fields(cls):
            if part_field.name not in members:
                continue
            value = members[part_field.name]
            kind = cls._nested.get(part_field.name)
            if isinstance(kind, tuple):
                value = tuple(kind[0]._from_document(member) for member in value)
            elif kind is not None and value is not None:
                value = kind._from_document(value)
            values[part_field.name] = value
        return cls(**values)

    def __repr__(self) -> str:
        shown = [f"{name}={_short(getattr(self, name))}" for name in self._shown
                 if getattr(self, name) is not None]
        return f"{type(self).__name__}({', '.join(shown)})"


@dataclass(frozen=True, repr=False)
class Null(_Part):
    """The null hypothesis (r, t) a reference sample was drawn under."""

    r: float
    t: float
    _shown: ClassVar = ("r", "t")


@dataclass(frozen=True, repr=False)
class Interval(_Part):
    """Wilson's score interval, at the level (0.95), for the p that
    infinitely many replicates would give."""

    lower: float
    upper: float
    method: str = "wilson"
    level: float = 0.95
    _shown: ClassVar = ("lower", "upper")


@dataclass(frozen=True, repr=False)
class Quantile(_Part):
    """A quantile of a reference sample: the value below which the share
    `probability` of the sample lies (R's type 7)."""

    probability: float
    value: float
    _shown: ClassVar = ("probability", "value")


@dataclass(frozen=True, repr=False)
class TailTest(_Part):
    """A test of an estimate against its reference sample.

    name         "r", "t", "t_zero" or "t_zero_free_r"
    parameter    the estimate tested, "r" or "t"
    null         the Null the reference sample was drawn under
    estimate     the observed estimate tested (inf where the JSON holds null)
    tail         "upper" (replicates at or above the estimate counted) or "lower"
    count        replicates in the tail, of `replicates`
    p            count / replicates
    p_plus_one   (count + 1) / (replicates + 1), never 0
    standard_error  the Monte Carlo standard error of p
    interval     the Interval (Wilson's) of p
    reference_quantiles  Quantiles of the reference sample
    ties         where the observed fit is at a boundary of t (Observed.fit_class),
                 the replicates of its class, counted in the tail as ties; else None
    """

    name: str
    parameter: str
    null: Null
    estimate: float
    tail: str
    count: int
    replicates: int
    p: float
    p_plus_one: float
    standard_error: float
    interval: Interval
    reference_quantiles: Tuple[Quantile, ...] = ()
    ties: Optional[int] = None
    _shown: ClassVar = ("name", "estimate", "tail", "count", "replicates", "p")
    _nested: ClassVar = {"null": Null, "interval": Interval, "reference_quantiles": (Quantile,)}

    @classmethod
    def _from_document(cls, members: Mapping[str, Any]) -> "TailTest":
        found = super()._from_document(members)
        return replace(found, estimate=_infinite_if_null(found.estimate))


@dataclass(frozen=True, repr=False)
class JointTest(_Part):
    """The likelihood-ratio test of the null (r0, t0) as a whole: statistic
    = 2 (ln L(r, t) - ln L(r0, t0)) against its reference sample (upper
    tail), and against the chi-square distribution with
    chi_square_degrees_of_freedom (2); chi_square_p is None where the
    expected counts under the null do not support that reference (every
    expected count at least 1 and 80% of them at least 5), with the reason
    in chi_square_reason."""

    name: str
    statistic: float
    null: Null
    tail: str
    count: int
    replicates: int
    p: float
    p_plus_one: float
    standard_error: float
    interval: Interval
    chi_square_degrees_of_freedom: int
    chi_square_p: Optional[float]
    chi_square_reason: Optional[str] = None
    _shown: ClassVar = ("statistic", "count", "replicates", "p", "chi_square_p")
    _nested: ClassVar = {"null": Null, "interval": Interval}


@dataclass(frozen=True, repr=False)
class IntervalEnd(_Part):
    """One end of a profile-likelihood interval: found, with its value; or
    not (value None), and followed_to, the farthest point where the
    likelihood's drop was still below the threshold."""

    found: bool
    value: Optional[float] = None
    followed_to: Optional[float] = None
    _shown: ClassVar = ("value", "followed_to")


@dataclass(frozen=True, repr=False)
class ProfileInterval(_Part):
    """A 95% profile-likelihood interval: its lower and upper IntervalEnd."""

    lower: IntervalEnd
    upper: IntervalEnd
    _nested: ClassVar = {"lower": IntervalEnd, "upper": IntervalEnd}

    def __repr__(self) -> str:
        return f"ProfileInterval({_interval_text(self)})"


@dataclass(frozen=True, repr=False)
class ProfileIntervals(_Part):
    """The 95% profile-likelihood intervals of r and t (each a
    ProfileInterval), where the log-likelihood's maximum lies, and the
    threshold twice its drop must stay below; computed False, with the
    reason, for data with a zero quantity (the other fields None)."""

    level: float
    threshold: float
    computed: bool
    reason: Optional[str] = None
    log_likelihood_max: Optional[float] = None
    r_at_max: Optional[float] = None
    t_at_max: Optional[float] = None
    r: Optional[ProfileInterval] = None
    t: Optional[ProfileInterval] = None
    _nested: ClassVar = {"r": ProfileInterval, "t": ProfileInterval}

    def __repr__(self) -> str:
        return f"ProfileIntervals({_intervals_text(self)})"


@dataclass(frozen=True, repr=False)
class FreeFit(_Part):
    """The fit with t free of sign (a logistic regression): converged, and
    then its r, t and t_interval (a ProfileInterval)."""

    converged: bool
    r: Optional[float] = None
    t: Optional[float] = None
    t_interval: Optional[ProfileInterval] = None
    _shown: ClassVar = ("converged", "r", "t")
    _nested: ClassVar = {"t_interval": ProfileInterval}


@dataclass(frozen=True, repr=False)
class TAtZero(_Part):
    """The likelihood at t = 0: r's maximum there (r_at_zero), the slope of
    t's profile log-likelihood and the rounding within which it counts as 0,
    and the FreeFit; computed False when every count is on one side."""

    computed: bool
    r_at_zero: Optional[float] = None
    slope: Optional[float] = None
    rounding: Optional[float] = None
    free_fit: Optional[FreeFit] = None
    _shown: ClassVar = ("computed", "r_at_zero", "slope")
    _nested: ClassVar = {"free_fit": FreeFit}


@dataclass(frozen=True, repr=False)
class ExpectedCounts(_Part):
    """The expected counts n p and n (1 - p) of the rows at the fit: how
    many, the smallest, the share at least large_count (5), and the rule's
    limits (smallest_limit 1, large_share_limit 0.8) under which the
    chi-square p's are given."""

    counts: int
    smallest: float
    large_share: float
    smallest_limit: float = 1.0
    large_count: float = 5.0
    large_share_limit: float = 0.8
    _shown: ClassVar = ("counts", "smallest", "large_share")


@dataclass(frozen=True, repr=False)
class GoodnessOfFit(_Part):
    """How well the fit at (r, t) explains the rows: the residual deviance
    and Pearson's X^2 with their Monte Carlo p (the share, plus one over
    monte_carlo_replicates plus one, of the replicates under the null whose
    statistic at their own fit is at least as large) and their chi-square p
    on degrees_of_freedom (None, with chi_square_reason, where the
    expected_counts do not support it), the dispersion X^2 / df and
    deviance_dispersion D / df, and the overdispersed warning's rule;
    computed False, with the reason, where it cannot be judged (the other
    fields None)."""

    computed: bool
    reason: Optional[str] = None
    r: Optional[float] = None
    t: Optional[float] = None
    rows: Optional[int] = None
    degrees_of_freedom: Optional[int] = None
    deviance: Optional[float] = None
    deviance_p: Optional[float] = None
    pearson_chi_square: Optional[float] = None
    pearson_p: Optional[float] = None
    dispersion: Optional[float] = None
    overdispersion_limit: Optional[float] = None
    overdispersion_level: Optional[float] = None
    deviance_dispersion: Optional[float] = None
    chi_square_reason: Optional[str] = None
    expected_counts: Optional[ExpectedCounts] = None
    monte_carlo_replicates: Optional[int] = None
    deviance_monte_carlo_count: Optional[int] = None
    deviance_monte_carlo_p: Optional[float] = None
    pearson_monte_carlo_count: Optional[int] = None
    pearson_monte_carlo_p: Optional[float] = None
    _shown: ClassVar = ("computed", "reason", "deviance_monte_carlo_p", "pearson_monte_carlo_p", "dispersion")
    _nested: ClassVar = {"expected_counts": ExpectedCounts}


@dataclass(frozen=True, repr=False)
class DataDescription(_Part):
    """The data as tested: the null (r0, t0) as stored (single precision,
    widened exactly), the rows declared and read, and the fields after the
    rows that were not read (a lower bound when fields_after_rows_is_lower_bound)."""

    r0: float
    t0: float
    declared_rows: int
    rows: int
    fields_after_rows: int = 0
    fields_after_rows_is_lower_bound: bool = False
    _shown: ClassVar = ("r0", "t0", "rows")


@dataclass(frozen=True, repr=False)
class Observed(_Part):
    """The fit of the observed counts: the estimates r and t, ln L there
    (binomial coefficients included), what the fit took (the simplex's
    likelihood evaluations, or Newton's passes over the rows, the other
    None), and whether it ended at its limit; fit_class "at_zero" or
    "separated" where the likelihood's maximum lies at a boundary of t
    (t = 0, or t running off to infinity), else None. An estimate the JSON
    document holds as null is infinite (Newton's t of counts separated by
    the ratio x/y): it is inf here."""

    r: float
    t: float
    log_likelihood: float
    evaluations: Optional[int] = None
    stopped_by_limit: bool = False
    passes: Optional[int] = None
    fit_class: Optional[str] = None
    _shown: ClassVar = ("r", "t", "log_likelihood")

    @classmethod
    def _from_document(cls, members: Mapping[str, Any]) -> "Observed":
        found = super()._from_document(members)
        return replace(found, r=_infinite_if_null(found.r), t=_infinite_if_null(found.t))


@dataclass(frozen=True, repr=False)
class RunWarning(_Part):
    """A warning of the run: its kind (as the JSON report names it), its
    message (the line of standard error without "warning: "), and the data
    of its kind (details, as in the JSON report)."""

    kind: str
    message: str
    details: Dict[str, Any] = field(default_factory=dict)
    _shown: ClassVar = ("kind",)

    @classmethod
    def _from_document(cls, members: Mapping[str, Any]) -> "RunWarning":
        details = {key: value for key, value in members.items() if key not in ("kind", "message")}
        return cls(members["kind"], members["message"], details)


PARTS = (Null, Interval, Quantile, TailTest, JointTest, IntervalEnd, ProfileInterval, ProfileIntervals, FreeFit,
         TAtZero, ExpectedCounts, GoodnessOfFit, DataDescription, Observed, RunWarning)

TEST_COLUMNS = ("name", "parameter", "null_r", "null_t", "estimate", "tail", "count", "replicates", "p",
                "p_plus_one", "standard_error", "interval_lower", "interval_upper")
ESTIMATE_COLUMNS = ("parameter", "estimate", "null", "lower", "upper", "level")


def pandas_module():
    try:
        import pandas
    except ImportError:
        raise ImportError("DataFrames need pandas: pip install pandas, or apt-get install python3-pandas") from None
    return pandas


class Result:
    """What a test found: the program's JSON document (--json) as attributes.

    r, t, log_likelihood   the estimates and ln L there (observed: an Observed)
    tests                  dict of the TailTests by name: "r", "t", "t_zero"
                           and, with free_r_test, "t_zero_free_r"
    joint_test             the JointTest, the likelihood-ratio test of (r0, t0)
    profile_intervals      the ProfileIntervals of r and t (95%)
    t_at_zero, goodness_of_fit   a TAtZero and a GoodnessOfFit
    warnings               list of RunWarnings (kind, message, details)
    notes                  list of RunWarnings of the JSON's notes: what the
                           run found and did not warn of, such as fits stopped
                           by the evaluation limit that move no p by more than
                           its Monte Carlo standard error
    data                   a DataDescription: r0, t0, rows, ...
    seed, replicates, threads, blocks, memory_bytes, fit   the run's plan
    generator, generator_reason   the random source and why it was taken
    version, wall_time_seconds
    samples                dict of the sorted reference samples (NumPy
                           arrays) by the name of the test that reads them,
                           and "joint" for the joint test's statistics
    to_dict()              the JSON document as the program writes it
    to_frame()             a pandas DataFrame of the tests, one per row
    estimates_frame()      a pandas DataFrame of r and t with their intervals
    summary()              the text of the program's --summary

    Printed (repr), a result is a few lines of rounded numbers.

    Example:

        >>> result = raffletest.test(raffletest.read_data("raffledata.txt"), seed=42)
        >>> result.tests["t"].p, result.profile_intervals.t.upper.value
        (0.17331, 1.379907931452777)
        >>> result.to_frame()[["name", "estimate", "count", "p"]]
             name  estimate  count        p
        0       r  1.003883  48739  0.48739
        1       t  1.123173  17331  0.17331
        2  t_zero  1.123173      0  0.00000
        3   joint  0.949768  62402  0.62402
    """

    def __init__(self, document: str, summary: str, samples: Dict[str, Any]):
        self._document = document
        self._summary = summary
        self.samples = samples
        found = json.loads(document)
        self.version: str = found["program"]["version"]
        self.seed: int = found["seed"]
        self.replicates: int = found["plan"]["replicates"]
        self.threads: int = found["plan"]["threads"]
        self.blocks: int = found["plan"]["blocks"]
        self.memory_bytes: int = found["plan"]["memory_bytes"]
        self.fit: str = found["plan"]["fit"]
        self.generator: str = found["generator"]["name"]
        self.generator_reason: str = found["generator"]["message"]
        self.data = DataDescription._from_document(found["data"])
        self.observed = Observed._from_document(found["observed"])
        self.r: float = self.observed.r
        self.t: float = self.observed.t
        self.log_likelihood: float = self.observed.log_likelihood
        self.tests: Dict[str, TailTest] = {test["name"]: TailTest._from_document(test) for test in found["tests"]}
        self.joint_test = JointTest._from_document(found["joint_test"])
        self.profile_intervals = ProfileIntervals._from_document(found["profile_intervals"])
        self.t_at_zero = TAtZero._from_document(found["t_at_zero"])
        self.goodness_of_fit = GoodnessOfFit._from_document(found["goodness_of_fit"])
        self.wall_time_seconds: float = found["wall_time_seconds"]
        self.warnings: List[RunWarning] = [RunWarning._from_document(warning) for warning in found["warnings"]]
        self.notes: List[RunWarning] = [RunWarning._from_document(note) for note in found.get("notes", [])]

    def to_dict(self) -> Dict[str, Any]:
        """The program's JSON document (--json) as Python values: the same
        keys, in the same order, with the same numbers."""
        return json.loads(self._document)

    def summary(self) -> str:
        """The readable summary the program's --summary prints."""
        return self._summary.strip("\n")

    def to_frame(self) -> "pandas.DataFrame":
        """The tests as a pandas DataFrame, one row each: r, t, t_zero (and
        t_zero_free_r), then the joint test. Columns: name, parameter, null_r,
        null_t, estimate, tail, count, replicates, p, p_plus_one,
        standard_error (the Monte Carlo standard error of p), interval_lower,
        interval_upper (Wilson's 95% interval of p). For the joint test
        parameter is "r,t" and estimate its likelihood-ratio statistic, the
        value its replicates are counted against.

            >>> result.to_frame().set_index("name").loc["t", ["count", "p"]]
        """
        pandas = pandas_module()
        rows = [(test.name, test.parameter, test.null.r, test.null.t, test.estimate, test.tail, test.count,
                 test.replicates, test.p, test.p_plus_one, test.standard_error, test.interval.lower,
                 test.interval.upper) for test in self.tests.values()]
        joint = self.joint_test
        rows.append((joint.name, "r,t", joint.null.r, joint.null.t, joint.statistic, joint.tail, joint.count,
                     joint.replicates, joint.p, joint.p_plus_one, joint.standard_error, joint.interval.lower,
                     joint.interval.upper))
        return pandas.DataFrame(rows, columns=list(TEST_COLUMNS))

    def estimates_frame(self) -> "pandas.DataFrame":
        """The estimates as a pandas DataFrame, rows r and t. Columns:
        parameter, estimate, null (r0 or t0), lower and upper (the ends of
        the 95% profile-likelihood interval: NaN for an end not found, or
        for both where the intervals are not computed, as profile_intervals
        tells), level (0.95)."""
        pandas = pandas_module()
        intervals = self.profile_intervals
        rows = []
        for name, estimate, null in (("r", self.r, self.data.r0), ("t", self.t, self.data.t0)):
            interval = getattr(intervals, name)
            ends = [math.nan, math.nan]
            if interval is not None:
                ends = [end.value if end.found else math.nan for end in (interval.lower, interval.upper)]
            rows.append((name, estimate, null, *ends, intervals.level))
        return pandas.DataFrame(rows, columns=list(ESTIMATE_COLUMNS))

    def __repr__(self) -> str:
        data = self.data
        lines = [
            f"raffletest {self.version} result on {data.rows} {'row' if data.rows == 1 else 'rows'}, "
            f"null hypothesis (r0, t0) = ({_short(data.r0)}, {_short(data.t0)})",
            f"seed {self.seed}, {self.replicates} replicates on {self.threads} "
            f"{'thread' if self.threads == 1 else 'threads'}, {self.generator} random source",
            f"estimates: r = {_short(self.r)}, t = {_short(self.t)}, "
            f"log-likelihood {_short(self.log_likelihood)}",
            "profile intervals (95%): " + _intervals_text(self.profile_intervals),
        ]
        rows = [("test", "null (r, t)", "tail", "count", "p", "interval of p (95%)")]
        for test in [*self.tests.values(), self.joint_test]:
            rows.append((test.name, f"({_short(test.null.r, 4)}, {_short(test.null.t, 4)})", test.tail,
                         str(test.count), _short(test.p, 5),
                         f"{_short(test.interval.lower, 4)} to {_short(test.interval.upper, 4)}"))
        widths = [max(len(row[column]) for row in rows) for column in range(len(rows[0]))]
        right = {3, 4}
        for row in rows:
            cells = [cell.rjust(width) if column in right else cell.ljust(width)
                     for column, (cell, width) in enumerate(zip(row, widths))]
            lines.append("  " + "  ".join(cells).rstrip())
        joint = self.joint_test
        lines.append(f"joint test: likelihood ratio {_short(joint.statistic)}, chi-square p "
                     f"{_short(joint.chi_square_p) if joint.chi_square_p is not None else 'none'}")
        fit = self.goodness_of_fit
        if not fit.computed:
            lines.append(f"goodness of fit: not computed, {fit.reason}")
        elif fit.degrees_of_freedom is None:
            # Below 1 they mean nothing: the document has null, as the summary says.
            lines.append(f"goodness of fit: no degrees of freedom ({fit.rows} "
                         f"{'row' if fit.rows == 1 else 'rows'} with trials)")
        else:
            lines.append(f"goodness of fit: Monte Carlo p deviance {_short(fit.deviance_monte_carlo_p)}, "
                         f"Pearson's X^2 {_short(fit.pearson_monte_carlo_p)}, dispersion {_short(fit.dispersion)}")
        if self.warnings:
            lines.append("warnings:")
            lines += [f"  {warning.kind}: {warning.message}" for warning in self.warnings]
        else:
            lines.append("warnings: none")
        return "\n".join(wrapped for line in lines for wrapped in _wrapped(line))


def _wrapped(line: str) -> List[str]:
    """A printed line within PRINTED_WIDTH columns, its continuations
    indented past its own indent."""
    if len(line) <= PRINTED_WIDTH:
        return [line]
    indent = " " * (len(line) - len(line.lstrip(" ")) + 4)
    return textwrap.wrap(line, PRINTED_WIDTH, subsequent_indent=indent, break_long_words=True,
                         break_on_hyphens=False)


def _end_text(end: IntervalEnd) -> str:
    return _short(end.value) if end.found else f"beyond {_short(end.followed_to)}"


def _interval_text(interval: ProfileInterval) -> str:
    return f"{_end_text(interval.lower)} to {_end_text(interval.upper)}"


def _intervals_text(intervals: ProfileIntervals) -> str:
    if not intervals.computed:
        return f"not computed, {intervals.reason}"
    return f"r {_interval_text(intervals.r)}; t {_interval_text(intervals.t)}"
