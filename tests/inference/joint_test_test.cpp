#include "inference/joint_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "inference/tested_hypotheses.h"
#include "support/data_sets.h"
#include "support/newton_fit.h"
#include "support/profile_reference.h"

namespace raffle {
namespace {

// Whether the expected counts n p and n (1 - p) under (r0, t0), p = x^t0 /
// (x^t0 + r0 y^t0), are all at least 1 and at least 80% of them at least 5.
bool expected_counts_support(const DataSet& data) {
    int large = 0;
    int counts = 0;
    for (const DataRow& row : data.rows) {
        const double xt = std::pow(static_cast<double>(row.x), static_cast<double>(data.t0));
        const double p = xt / (xt + data.r0 * std::pow(static_cast<double>(row.y), static_cast<double>(data.t0)));
        for (const double expected : {row.n * p, row.n * (1.0 - p)}) {
            if (expected < 1.0) return false;
            large += expected >= 5.0;
            ++counts;
        }
    }
    return large >= 0.8 * counts;
}

// The observed statistic against 2 (l(max) - l(r0, t0)) of the Newton fit and
// the reference log-likelihood; its tail among replicate statistics; the
// chi-square(2) p, e^(-Lambda / 2), where the expected counts under the null
// support it, else none (rows of 3 to 120 trials give both).
TEST(JointTest, TheStatisticAgreesWithAnIndependentComputation) {
    std::mt19937_64 engine(99);
    int supported = 0;
    for (int trial = 0; trial < 20; ++trial) {
        DataSet data = testing::draw_synthetic_data(engine, 4 + trial, 1.4, 0.9, 0.5, 6.0, trial < 15 ? 10 : 3,
                                                    trial < 15 ? 120 : 12);
        data.r0 = 1.0f;
        data.t0 = trial % 2 == 0 ? 0.6f : 1.0f;
        const LikelihoodModel model(data);
        const Counts k = observed_counts(data);
        const ObservedFit observed = fit_observed(model);
        const testing::NewtonFit reference = testing::newton_fit(data, k);
        ASSERT_TRUE(reference.converged && reference.t > 0.0) << trial;
        const double expected =
            2.0 * (testing::reference_log_likelihood(data, -std::log(reference.r), reference.t) -
                   testing::reference_log_likelihood(data, -std::log(static_cast<double>(data.r0)), data.t0));

        // Its replicates' statistics are those the inputted null's hypothesis keeps.
        const std::vector<Hypothesis> hypotheses = tested_hypotheses(data, {});
        const std::size_t inputted = *hypothesis_index(hypotheses, INPUTTED_HYPOTHESIS);
        const AnalysisJob job{{}, {}, data, hypotheses};
        ReferenceSamples samples = samples_kept_by(hypotheses);
        samples.of(inputted, Statistic::likelihood_ratio) = {0.5, 1.0, 2.0, expected, 1e3};
        const JointTest joint = joint_test(job, observed, samples);
        EXPECT_NEAR(joint.statistic, expected, 1e-8 * expected) << trial;
        if (expected_counts_support(data)) {
            ++supported;
            EXPECT_TRUE(joint.chi_square_reason.empty()) << trial;
            EXPECT_NEAR(joint.chi_square_p, std::exp(-0.5 * joint.statistic), 1e-14);
        } else {
            EXPECT_FALSE(joint.chi_square_reason.empty()) << trial;
            EXPECT_TRUE(std::isnan(joint.chi_square_p)) << trial;
        }
        EXPECT_EQ(joint.replicates, 5);
        EXPECT_EQ(joint.test.tail, Tail::upper);
        const int above = (expected <= 0.5) + (expected <= 1.0) + (expected <= 2.0) + 1;
        EXPECT_GE(joint.test.count, above);
        EXPECT_LE(joint.test.count, above + 1);  // the sample equal to it, up to rounding
    }
    EXPECT_GT(supported, 3);
    EXPECT_LT(supported, 17);
}

}  // namespace
}  // namespace raffle
