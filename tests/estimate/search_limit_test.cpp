// The search's evaluation limit on two data sets that once held a run for
// half an hour or more: a thousand rows of a thousand trials, whose fits now
// all meet the tolerance, and two rows with nearly equal ratios x/y, whose
// likelihood has a long ridge towards r = 0 that many fits cannot finish.
// Fits of replicate counts drawn as the run draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "data/data_file.h"
#include "estimate/fit.h"
#include "simulate/count_simulation.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

struct Fixture {
    RaffleData data;
    CountArray n{};
    CountArray a{};
};

std::unique_ptr<Fixture> load_fixture(const std::string& name) {
    testing::TemporaryDirectory directory;
    std::filesystem::copy_file(std::filesystem::path(RAFFLE_SOURCE_DIR) / "tests" / "fixtures" / name / DATA_FILE_NAME,
                               directory.path() / DATA_FILE_NAME);
    auto fixture = std::make_unique<Fixture>();
    const LoadOutcome load = load_data_set(directory.path(), fixture->data, fixture->n, fixture->a);
    EXPECT_TRUE(load.loaded) << load.message;
    return fixture;
}

struct FitCounts {
    long fits = 0;
    long stopped_by_limit = 0;
    long most_evaluations = 0;
};

// Fits of `replicates` replicates under both nulls.
FitCounts fit_replicates(const Fixture& f, int replicates) {
    SuccessThresholds zero_null, inputted_null;
    compute_success_thresholds(f.data.r0, 0.0f, f.data, zero_null);
    compute_success_thresholds(f.data.r0, f.data.t0, f.data, inputted_null);
    RandomSource random;
    seed_random(random, 20261215u);
    CountArray simulated{};
    FitCounts counts;
    for (int m = 0; m < 2 * replicates; ++m) {
        simulate_counts_with_thresholds(m % 2 == 0 ? zero_null : inputted_null, f.n, simulated, f.data, random);
        const Estimates fit = fit_parameters(f.n, simulated, f.data);
        ++counts.fits;
        if (fit.stopped_by_limit) ++counts.stopped_by_limit;
        counts.most_evaluations = std::max(counts.most_evaluations, fit.evaluations);
    }
    return counts;
}

TEST(SearchLimit, AThousandRowsOfAThousandTrialsMeetTheTolerance) {
    const auto fixture = load_fixture("fair_1000_by_1000");
    const FitCounts counts = fit_replicates(*fixture, 100);
    EXPECT_EQ(counts.stopped_by_limit, 0);
    EXPECT_LT(counts.most_evaluations, MAX_SEARCH_EVALUATIONS / 5);
    EXPECT_FALSE(fit_parameters(fixture->n, fixture->a, fixture->data).stopped_by_limit);
}

// Every fit ends within the limit, at most one iteration's evaluations past
// it; many are stopped there, and each of those says so.
TEST(SearchLimit, TwoRowsWithNearlyEqualRatiosEndAtTheLimit) {
    const auto fixture = load_fixture("ridge_two_rows");
    const FitCounts counts = fit_replicates(*fixture, 1000);
    EXPECT_GT(counts.stopped_by_limit, counts.fits / 5);
    EXPECT_LT(counts.stopped_by_limit, counts.fits * 3 / 5);
    EXPECT_LE(counts.most_evaluations, MAX_SEARCH_EVALUATIONS + 3);
    EXPECT_GE(counts.most_evaluations, MAX_SEARCH_EVALUATIONS);
}

}  // namespace
}  // namespace raffle
