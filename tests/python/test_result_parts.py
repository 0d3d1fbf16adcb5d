# The result's parts and DataFrames: every member of the JSON document is an
# attribute of a public, frozen part with the same value; parts print short;
# to_frame and estimates_frame hold the document's numbers; the printed
# result keeps within 100 columns whatever it holds.
import dataclasses
import math
import warnings

import pytest

import raffletest

pandas = pytest.importorskip("pandas")

EXAMPLE_ROWS = dict(x=[20, 35, 10, 50, 12, 40], y=[20, 15, 30, 25, 48, 40],
                    a=[14, 25, 6, 31, 7, 18], b=[16, 9, 22, 14, 33, 21])
# A zero quantity: no profile intervals, no goodness of fit, a warning.
ZERO_QUANTITY = dict(x=[10, 0, 20, 15], y=[20, 10, 10, 30], a=[3, 0, 8, 4], b=[9, 5, 2, 11])
# Counts that do not depend on the quantities: t's interval reaches t = 0,
# where its lower end is not found.
FLAT = dict(x=[1, 2, 4, 8, 16], y=[1, 1, 1, 1, 1], a=[5, 4, 6, 5, 5], b=[5, 6, 4, 5, 5])
# Every count on one side: the likelihood keeps rising, ends are not found.
ONE_SIDED = dict(x=[1, 2, 3], y=[1, 1, 1], a=[4, 5, 6], b=[0, 0, 0])

CASES = {
    "example, with the test with r free": (EXAMPLE_ROWS, dict(free_r_test=True)),
    "zero quantity": (ZERO_QUANTITY, {}),
    "flat, a null of its own": (FLAT, dict(r0=0.7, t0=0.3)),
    "one-sided": (ONE_SIDED, {}),
}


@pytest.fixture(scope="module", params=CASES)
def result(request):
    rows, options = CASES[request.param]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", raffletest.RaffleWarning)
        return raffletest.test(rows, seed=3, replicates=500, **options)


def reached(value, document, path):
    """Asserts that every member of the document is reached from value by
    attributes of the same names (lists by position), with equal values."""
    if isinstance(document, dict):
        assert dataclasses.is_dataclass(value) and not isinstance(value, type), path
        for key, member in document.items():
            reached(getattr(value, key), member, f"{path}.{key}")
    elif isinstance(document, list):
        assert len(value) == len(document), path
        for index, (part, member) in enumerate(zip(value, document)):
            reached(part, member, f"{path}[{index}]")
    else:
        assert value == document and type(value) is type(document), path


def test_every_member_of_the_document_is_an_attribute(result):
    document = result.to_dict()
    for name in ("data", "observed", "joint_test", "profile_intervals", "t_at_zero", "goodness_of_fit"):
        reached(getattr(result, name), document[name], name)
    assert list(result.tests) == [test["name"] for test in document["tests"]]
    reached(list(result.tests.values()), document["tests"], "tests")
    assert len(result.warnings) == len(document["warnings"])
    for warning, member in zip(result.warnings, document["warnings"]):
        assert (warning.kind, warning.message) == (member["kind"], member["message"])
        assert warning.details == {key: value for key, value in member.items() if key not in ("kind", "message")}
    assert (result.seed, result.replicates, result.threads, result.blocks, result.memory_bytes) == (
        document["seed"], document["plan"]["replicates"], document["plan"]["threads"], document["plan"]["blocks"],
        document["plan"]["memory_bytes"])


def test_parts_are_public_frozen_and_print_short(result):
    parts = [result.data, result.observed, result.joint_test, result.profile_intervals, result.t_at_zero,
             result.goodness_of_fit, *result.tests.values(), *result.warnings]
    for part in parts:
        kind = type(part)
        assert getattr(raffletest, kind.__name__) is kind and kind.__module__ == "raffletest"
        assert kind.__doc__ and "_" not in kind.__name__[:1]
        with pytest.raises(dataclasses.FrozenInstanceError):
            setattr(part, dataclasses.fields(part)[0].name, None)
        shown = repr(part)
        assert shown.startswith(kind.__name__ + "(") and len(shown) <= 120, shown
        assert "_Record" not in shown and "reference_quantiles" not in shown
    test = result.tests["t"]
    assert f"count={test.count}" in repr(test) and f"p={float(f'{test.p:.6g}')!r}" in repr(test)


def test_the_printed_result_is_a_few_short_lines(result):
    lines = repr(result).splitlines()
    assert max(map(len, lines)) <= 100, repr(result)
    # Each warning may take a few lines of its own.
    assert len(lines) <= 13 + 4 * len(result.warnings), repr(result)


def test_to_frame_holds_the_tests(result):
    document = result.to_dict()
    frame = result.to_frame()
    assert list(frame.columns) == ["name", "parameter", "null_r", "null_t", "estimate", "tail", "count",
                                   "replicates", "p", "p_plus_one", "standard_error", "interval_lower",
                                   "interval_upper"]
    tests = [*document["tests"], document["joint_test"]]
    assert frame["name"].tolist() == [test["name"] for test in tests]
    for row, test in zip(frame.itertuples(index=False), tests):
        assert (row.null_r, row.null_t) == (test["null"]["r"], test["null"]["t"])
        assert row.estimate == test.get("estimate", test.get("statistic"))
        assert (row.tail, row.count, row.replicates, row.p, row.p_plus_one, row.standard_error) == (
            test["tail"], test["count"], test["replicates"], test["p"], test["p_plus_one"], test["standard_error"])
        assert (row.interval_lower, row.interval_upper) == (test["interval"]["lower"], test["interval"]["upper"])
    assert frame["parameter"].tolist()[:-1] == [test["parameter"] for test in document["tests"]]
    assert str(frame["count"].dtype) == "int64" and str(frame["p"].dtype) == "float64"


def test_estimates_frame_holds_the_estimates_and_their_intervals(result):
    document = result.to_dict()
    frame = result.estimates_frame()
    assert list(frame.columns) == ["parameter", "estimate", "null", "lower", "upper", "level"]
    assert frame["parameter"].tolist() == ["r", "t"]
    assert frame["estimate"].tolist() == [document["observed"]["r"], document["observed"]["t"]]
    assert frame["null"].tolist() == [document["data"]["r0"], document["data"]["t0"]]
    intervals = document["profile_intervals"]
    for row in frame.itertuples(index=False):
        for end in ("lower", "upper"):
            shown = getattr(row, end)
            if intervals["computed"] and intervals[row.parameter][end]["found"]:
                assert shown == intervals[row.parameter][end]["value"]
            else:
                assert math.isnan(shown)
    assert frame["level"].tolist() == [0.95, 0.95]


def test_the_cases_reach_what_they_are_for():
    # The cases above hold intervals not computed and ends not found.
    with pytest.warns(raffletest.RaffleWarning):
        zero = raffletest.test(ZERO_QUANTITY, seed=3, replicates=200)
    assert not zero.profile_intervals.computed and zero.profile_intervals.r is None
    assert zero.estimates_frame()[["lower", "upper"]].isna().all().all()
    flat = raffletest.test(FLAT, seed=3, replicates=200)
    assert flat.profile_intervals.t.lower.found is False and flat.profile_intervals.t.lower.value is None
    assert "beyond 0.0" in repr(flat.profile_intervals.t)
    assert math.isnan(flat.estimates_frame()["lower"][1])
