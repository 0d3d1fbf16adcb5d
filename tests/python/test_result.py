# The result object: warnings as a list and as Python warnings, the threads
# asked for and by default, the clock's seed, the asked-for source and the test with r free,
# and a document that the caller may change without changing the result.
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
