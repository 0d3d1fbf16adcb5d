// The search's evaluation limit on two data sets that once held a run for
// half an hour or more: a thousand rows of a thousand trials, whose fits now
// all meet the tolerance, and two rows with nearly equal ratios x/y, whose
// likelihood has a long ridge towards r = 0 that many fits cannot finish.
// Fits of replicate counts drawn as the run draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "estimate/fit.h"
#include "simulate/count_simulation.h"
#include "support/data_sets.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

DataSet load_fixture(const std::string& name) {
    return testing::data_set(
        testing::read_bytes(std::filesystem::path(RAFFLE_SOURCE_DIR) / "tests" / "fixtures" / name / "raffledata.txt"));
}

struct FitCounts {
    long fits = 0;
    long stopped_by_limit = 0;
    long most_evaluations = 0;
};

// Fits of `replicates` replicates under both nulls.
FitCounts fit_replicates(const DataSet& data, int replicates) {
    const SimulationRows zero_null = simulation_rows(data, data.r0, 0.0f);
    const SimulationRows inputted_null = simulation_rows(data, data.r0, data.t0);
    RandomSource random;
    seed_random(random, 20261215u);
    const LikelihoodModel model(data);
    Fitter fitter(model);
    Counts simulated(data.rows.size());
    FitCounts counts;
    for (int m = 0; m < 2 * replicates; ++m) {
        simulate_counts(m % 2 == 0 ? zero_null : inputted_null, random, simulated);
        const Estimates fit = fitter.fit(simulated);
        ++counts.fits;
        if (fit.stopped_by_limit) ++counts.stopped_by_limit;
        counts.most_evaluations = std::max(counts.most_evaluations, fit.evaluations);
    }
    return counts;
}

TEST(SearchLimit, AThousandRowsOfAThousandTrialsMeetTheTolerance) {
    const DataSet data = load_fixture("fair_1000_by_1000");
    ASSERT_EQ(data.row_count(), 1000);
    const FitCounts counts = fit_replicates(data, 100);
    EXPECT_EQ(counts.stopped_by_limit, 0);
    EXPECT_LT(counts.most_evaluations, MAX_SEARCH_EVALUATIONS / 5);
    const LikelihoodModel model(data);
    EXPECT_FALSE(Fitter(model).fit(observed_counts(data)).stopped_by_limit);
}

// Every fit ends within the limit, at most one iteration's evaluations past
// it; many are stopped there, and each of those says so.
TEST(SearchLimit, TwoRowsWithNearlyEqualRatiosEndAtTheLimit) {
    const FitCounts counts = fit_replicates(load_fixture("ridge_two_rows"), 1000);
    EXPECT_GT(counts.stopped_by_limit, counts.fits / 5);
    EXPECT_LT(counts.stopped_by_limit, counts.fits * 3 / 5);
    EXPECT_LE(counts.most_evaluations, MAX_SEARCH_EVALUATIONS + 3);
    EXPECT_GE(counts.most_evaluations, MAX_SEARCH_EVALUATIONS);
}

}  // namespace
}  // namespace raffle
