# The result object: warnings as a list and as Python warnings, the threads
# asked for and by default, the clock's seed, the asked-for source and the test with r free,
# and a document that the caller may change without changing the result.
import math
import os
import time
import warnings

import numpy as np
import pytest

import raffletest
from conftest import without_wall_time

EXAMPLE_ROWS = dict(x=[20, 35, 10, 50, 12, 40], y=[20, 15, 30, 25, 48, 40],
                    a=[14, 25, 6, 31, 7, 18], b=[16, 9, 22, 14, 33, 21])
# Row 2 has a zero quantity.
ZERO_QUANTITY = dict(x=[10, 0, 20, 15], y=[20, 10, 10, 30], a=[3, 0, 8, 4], b=[9, 5, 2, 11])


def test_warnings_are_listed_and_issued():
    with warnings.catch_warnings(record=True) as issued:
        warnings.simplefilter("always")
        result = raffletest.test(ZERO_QUANTITY, seed=1, replicates=300)
    listed = result.to_dict()["warnings"]
    assert "zero_quantity_rows" in [warning["kind"] for warning in listed]
    assert [(w.kind, w.message) for w in result.warnings] == [(w["kind"], w["message"]) for w in listed]
    assert [str(w.message) for w in issued] == [w["message"] for w in listed]
    assert all(w.category is raffletest.RaffleWarning for w in issued)
    # Issued where the test was called.
    assert {w.filename for w in issued} == {__file__}
    assert "\n  zero_quantity_rows: row 2 has a zero quantity" in repr(result)


# Three rows whose counts are separated by the ratio: the observed fit and
# some replicates stop at the evaluation limit, moving no p by more than its
# standard error among 20 replicates: a note, issued as no warning.
SEPARATED = dict(x=[1, 2, 3], y=[2, 1, 1], a=[0, 4, 9], b=[7, 3, 0])


def test_stopped_fits_that_move_no_p_are_a_note():
    with warnings.catch_warnings(record=True) as issued:
        warnings.simplefilter("always")
        result = raffletest.test(SEPARATED, seed=1, replicates=20)
    assert "fits_stopped_by_limit" not in [warning.kind for warning in result.warnings]
    assert [note.kind for note in result.notes] == ["fits_stopped_by_limit"]
    assert result.notes[0].details["observed_fit_stopped"] is True
    assert [range_["test"] for range_ in result.notes[0].details["p_ranges"]] == ["r", "t", "t_zero", "joint"]
    assert [str(w.message) for w in issued] == [w.message for w in result.warnings]


def test_no_warning_for_ordinary_data():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        result = raffletest.test(EXAMPLE_ROWS, seed=1, replicates=300)
    assert result.warnings == []
    assert repr(result).endswith("warnings: none")


def test_the_threads_asked_for_run_and_do_not_change_the_numbers():
    one = raffletest.test(EXAMPLE_ROWS, seed=9, replicates=2000, threads=1)
    two = raffletest.test(EXAMPLE_ROWS, seed=9, replicates=2000, threads=2)
    assert (one.threads, two.threads) == (1, 2)
    first, second = without_wall_time(one.to_dict()), without_wall_time(two.to_dict())
    del first["plan"], second["plan"]
    assert first == second
    for name in one.samples:
        np.testing.assert_array_equal(one.samples[name], two.samples[name])


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity"), reason="no affinity masks on this system")
def test_by_default_one_thread_for_each_processor_the_process_may_use():
    allowed = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {min(allowed)})
    try:
        pinned = raffletest.test(EXAMPLE_ROWS, seed=9, replicates=400)
    finally:
        os.sched_setaffinity(0, allowed)
    assert pinned.threads == 1
    assert pinned.to_dict()["plan"]["threads_reason"] == ("affinity" if os.cpu_count() > 1 else "processors")
    assert raffletest.test(EXAMPLE_ROWS, seed=9, replicates=400, threads=3).to_dict()["plan"]["threads_reason"] == \
        "asked_for"


def test_without_a_seed_the_clock_gives_it():
    before = int(time.time())
    result = raffletest.test(EXAMPLE_ROWS, replicates=50)
    assert before <= result.seed <= int(time.time())
    again = raffletest.test(EXAMPLE_ROWS, replicates=50, seed=result.seed)
    assert again.tests["r"].count == result.tests["r"].count
    np.testing.assert_array_equal(again.samples["r"], result.samples["r"])


def test_asked_for_source_and_free_r_test():
    result = raffletest.test(EXAMPLE_ROWS, seed=4, replicates=500, generator="precise", free_r_test=True)
    assert (result.generator, result.to_dict()["generator"]["reason"]) == ("precise", "asked_for")
    assert list(result.tests) == ["r", "t", "t_zero", "t_zero_free_r"]
    assert sorted(result.samples) == ["joint", "r", "t", "t_zero", "t_zero_free_r"]
    for name, test in result.tests.items():
        sample = result.samples[name]
        assert sample.shape == (500,) and np.all(np.diff(sample) >= 0)
        # The count is the sample's tail beyond the estimate, as the document tells it.
        beyond = np.sum(sample >= test.estimate) if test.tail == "upper" else np.sum(sample <= test.estimate)
        assert abs(int(beyond) - test.count) <= 1, name
        assert test.p == test.count / 500
    default = raffletest.test(EXAMPLE_ROWS, seed=4, replicates=500)
    assert (default.generator, list(default.tests)) == ("classic", ["r", "t", "t_zero"])


def test_the_fit_asked_for_and_an_infinite_estimate():
    separated = dict(x=[1, 1, 2, 3], y=[2, 1, 1, 1], a=[0, 2, 5, 6], b=[5, 2, 0, 0])
    with pytest.warns(raffletest.RaffleWarning):
        newton = raffletest.test(**separated, seed=3, replicates=300, fit="newton")
    assert newton.fit == "newton" and newton.to_dict()["plan"]["fit"] == "newton"
    assert newton.to_dict()["observed"]["t"] is None
    assert (newton.t, newton.observed.t, newton.tests["t"].estimate) == (math.inf, math.inf, math.inf)
    assert (newton.observed.passes, newton.observed.evaluations) == (0, None)
    assert "fits by Newton's method" in newton.summary()
    default = raffletest.test(EXAMPLE_ROWS, seed=3, replicates=300)
    assert default.fit == "simplex" and default.observed.passes is None and default.observed.evaluations > 50


def test_attributes_and_dict_are_the_document_and_stay_so():
    result = raffletest.test(EXAMPLE_ROWS, seed=2, replicates=400)
    document = result.to_dict()
    assert (result.r, result.t, result.seed, result.replicates) == (
        document["observed"]["r"], document["observed"]["t"], 2, 400)
    t = result.tests["t"]
    assert (t.name, t.tail, t.count, t.p, t.p_plus_one, t.standard_error, t.interval.lower, t.interval.upper) == tuple(
        document["tests"][1][key] for key in ("name", "tail", "count", "p", "p_plus_one", "standard_error")) + (
        document["tests"][1]["interval"]["lower"], document["tests"][1]["interval"]["upper"])
    assert result.profile_intervals.r.upper.value == document["profile_intervals"]["r"]["upper"]["value"]
    assert result.goodness_of_fit.deviance == document["goodness_of_fit"]["deviance"]
    assert result.joint_test.chi_square_p == document["joint_test"]["chi_square_p"]
    document["tests"].clear()
    assert len(result.to_dict()["tests"]) == 3


def test_degrees_of_freedom_below_one_are_none_as_the_summary_tells():
    # Two rows with trials leave 2 - 2 = 0 degrees of freedom.
    result = raffletest.test(dict(x=[20, 35], y=[20, 15], a=[14, 25], b=[16, 9]), seed=1, replicates=200)
    assert result.goodness_of_fit.computed
    assert result.goodness_of_fit.degrees_of_freedom is None
    assert result.to_dict()["goodness_of_fit"]["degrees_of_freedom"] is None
    assert "goodness of fit: no degrees of freedom (2 rows with trials)" in repr(result)
    assert "Goodness of fit: no degrees of freedom (2 rows with trials)." in result.summary()


def test_an_observation_at_t_zero_counts_the_replicates_there_as_ties():
    # Shares of first counts that fall as x/y grows: the likelihood is highest at t = 0.
    at_zero = dict(x=[1, 2, 3], y=[2, 1, 1], a=[2, 2, 1], b=[2, 2, 3])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", raffletest.RaffleWarning)
        result = raffletest.test(at_zero, seed=6, replicates=1000)
    assert result.observed.fit_class == "at_zero"
    t, zero, r = result.tests["t"], result.tests["t_zero"], result.tests["r"]
    assert (t.tail, t.ties, t.p) == ("lower", t.count, t.count / 1000)
    assert 100 < t.count < 900  # many replicates at 0 too
    assert (zero.p, r.ties) == (1.0, None)
    assert 0 < zero.ties < 1000
    interior = raffletest.test(EXAMPLE_ROWS, seed=6, replicates=200)
    assert interior.observed.fit_class is None
    assert all(test.ties is None for test in interior.tests.values())



def test_the_goodness_of_fits_monte_carlo_ps_and_its_chi_square_rule():
    # Rows of 30 to 55 trials: every expected count is 5 or more, so the
    # chi-square p's are given beside the Monte Carlo p's.
    result = raffletest.test(EXAMPLE_ROWS, seed=3, replicates=500)
    fit = result.goodness_of_fit
    assert fit.monte_carlo_replicates == 500
    for count, p in ((fit.deviance_monte_carlo_count, fit.deviance_monte_carlo_p),
                     (fit.pearson_monte_carlo_count, fit.pearson_monte_carlo_p)):
        assert 0 <= count <= 500 and p == (count + 1) / 501
    assert fit.chi_square_reason is None and fit.deviance_p is not None
    assert isinstance(fit.expected_counts, raffletest.ExpectedCounts)
    assert fit.expected_counts.counts == 12 and fit.expected_counts.smallest >= 5
    assert "Monte Carlo p deviance" in repr(result)
    # Rows of 2 to 4 trials: no chi-square p's, the reason told, in the
    # joint test too.
    sparse = raffletest.test(dict(x=[20, 35, 10, 50], y=[20, 15, 30, 25], a=[1, 2, 0, 3], b=[1, 1, 2, 1]),
                             seed=3, replicates=300)
    assert sparse.goodness_of_fit.deviance_p is None and sparse.goodness_of_fit.pearson_p is None
    assert sparse.goodness_of_fit.chi_square_reason in ("an expected count is below 1",
                                                        "fewer than 80% of the expected counts are 5 or more")
    assert sparse.joint_test.chi_square_p is None and sparse.joint_test.chi_square_reason is not None
    assert sparse.goodness_of_fit.deviance_monte_carlo_p is not None
    assert "chi-square p none" in repr(sparse)
