// Fits side by side against fits one at a time: every kernel built for this
// processor must give each count set the estimates, evaluations and ending
// that a Fitter gives it alone, to the bit.
#include "estimate/side_by_side_fitter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "simulate/count_simulation.h"
#include "support/data_sets.h"
#include "support/kernels_under_test.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class SideBySide : public ::testing::TestWithParam<LaneKernels> {};

// 70 rows on 5 log ratios: more rows than two groups of fits serve, each
// ratio's z parts formed once.
std::string many_rows_few_ratios() {
    const char* ratios[] = {"1 2", "2 1", "3 1", "1 1", "2.5 0.5"};
    std::string text = "1 1 70\n";
    for (int i = 0; i < 70; ++i)
        text += std::string(ratios[i % 5]) + " " + std::to_string(3 + i % 7) + " " + std::to_string(2 + i % 5) + "\n";
    return text;
}

TEST_P(SideBySide, EachFitIsTheFitAlone) {
    const std::string data_sets[] = {
        "1.0 1.0 5\n1.0 1.0 11 9\n2.0 1.0 17 7\n1.0 2.5 6 16\n3.0 1.5 14 8\n0.5 2.0 4 15\n",
        "1 1 0\n",
        "1 1 3\n0 5 1 0\n2 3 4 5\n0 0 1 1\n",
        "1 1 3\n1 2 0 7\n2 1 4 3\n3 1 9 0\n",
        "1 1 2\n3000 1 5 5\n1 2000 4 0\n",
        "1 1 2\n10 20 5 5\n10 20.01 5 5\n",
        "0.5 2 4\n1 3 1 0\n2 1 0 2\n5 1 1 1\n1 4 0 1\n",
        "1.3 0.6 11\n1 2 3 4\n2 1 5 1\n3 3 2 2\n1 5 0 9\n4 1 8 1\n2 7 1 6\n6 1 9 0\n1 1 4 4\n2 3 3 3\n5 2 7 2\n1 9 1 "
        "8\n",
        // Rows sharing log ratios: 3 distinct ones in 10 rows, then one row
        // of zero trials and one of a zero quantity among them.
        "1 1 10\n1 2 3 4\n2 1 5 1\n1 2 2 2\n1 2 0 9\n2 1 8 1\n3 1 1 6\n2 1 9 0\n1 2 4 4\n3 1 3 3\n1 2 7 2\n",
        "0.8 1.2 7\n1 2 3 4\n2 1 0 0\n1 2 2 2\n0 2 1 1\n2 1 8 1\n1 2 0 9\n2 1 9 0\n",
        many_rows_few_ratios(),
    };
    const LaneKernels kernel = GetParam();
    for (const std::string& text : data_sets) {
        const DataSet data = testing::data_set(text);
        const LikelihoodModel model(data);
        const SimulationRows zero_null = simulation_rows(data, data.r0, 0.0f);
        const SimulationRows inputted_null = simulation_rows(data, data.r0, data.t0);
        RandomSource random;
        seed_random(random, 7u);
        std::vector<Counts> count_sets;
        for (int m = 0; m < 300; ++m) {
            Counts counts(data.rows.size());
            simulate_counts(m % 2 == 0 ? zero_null : inputted_null, random, counts);
            count_sets.push_back(counts);
        }

        std::map<long, Estimates> side_by_side;
        long handed_out = 0;
        SideBySideFitter fitter(model, kernel);
        fitter.fit_all(
            [&](std::span<std::int32_t> counts) -> long {
                if (handed_out == static_cast<long>(count_sets.size())) return -1;
                std::copy(count_sets[static_cast<std::size_t>(handed_out)].begin(),
                          count_sets[static_cast<std::size_t>(handed_out)].end(), counts.begin());
                return handed_out++;
            },
            [&](long job, const Estimates& estimates, const LogLikelihoodTerms& terms) {
                side_by_side[job] = estimates;
                // The terms handed back are those of this job's counts.
                LogLikelihoodTerms expected;
                prepare_log_likelihood(model, count_sets[static_cast<std::size_t>(job)], expected);
                EXPECT_TRUE(same_bits(terms.log_reference, expected.log_reference) &&
                            terms.successes == expected.successes)
                    << text << "fit " << job;
            });

        ASSERT_EQ(side_by_side.size(), count_sets.size()) << text;
        Fitter alone(model);
        for (std::size_t job = 0; job < count_sets.size(); ++job) {
            const Estimates expected = alone.fit(count_sets[job]);
            const Estimates& got = side_by_side[static_cast<long>(job)];
            ASSERT_TRUE(same_bits(got.r, expected.r) && same_bits(got.t, expected.t))
                << text << "fit " << job << ": " << got.r << " " << got.t << " against " << expected.r << " "
                << expected.t;
            ASSERT_EQ(got.evaluations, expected.evaluations) << text << "fit " << job;
            ASSERT_EQ(got.stopped_by_limit, expected.stopped_by_limit) << text << "fit " << job;
        }
    }
}

// The lanes' stopping rule decides as the formed spread does: three start
// values best, worst, worst end the search at once exactly when the spread of
// their likelihoods is below the tolerance. The likelihoods run from 1 down
// past the normal doubles, through the band where the guard counts.
TEST_P(SideBySide, StopsAtOnceExactlyWhenTheSpreadIsBelowTheTolerance) {
    const LaneKernels kernel = GetParam();
    std::mt19937_64 engine(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double gaps[] = {0.0, 1e-13, 1e-10, 0.9e-10, 2e-10, 1e-7, 1e-5, 0x1p-10, 0.99 * 0x1p-10, 0.5, 40.0, INFINITY};
    const std::size_t gap_count = sizeof gaps / sizeof gaps[0];
    const int width = kernel.width;
    SearchLanes lanes = {};
    double best[MAX_SEARCH_LANES], worst[MAX_SEARCH_LANES], reference[MAX_SEARCH_LANES];
    for (int i = 0; i < 40000; i += width) {
        const unsigned all = (1u << width) - 1u;
        for (int lane = 0; lane < width; ++lane) {
            const auto j = static_cast<std::size_t>(lane);
            const int n = i + lane;
            best[j] = 800.0 * unit(engine);  // minus ln L - ln L_sat
            worst[j] = best[j] + gaps[static_cast<std::size_t>(n) % gap_count] * (n % 20 < 10 ? 1.0 : unit(engine));
            reference[j] = -10.0 * unit(engine);
            if (n == 0) worst[j] = NAN;
            start_search_lane(lanes, lane, reference[j]);
        }
        kernel.take_answers(lanes, best, all);
        kernel.take_answers(lanes, worst, all);
        kernel.take_answers(lanes, worst, all);
        for (int lane = 0; lane < width; ++lane) {
            const auto j = static_cast<std::size_t>(lane);
            ASSERT_EQ(search_lane_finished(lanes, lane),
                      likelihood_spread_formed_below(-worst[j], -best[j], reference[j], FIT_TOLERANCE))
                << worst[j] << " " << best[j] << " " << reference[j];
        }
    }
}

// The lane logarithm of normal numbers, against the program's own one.
TEST_P(SideBySide, LogarithmOfNormalNumbersIsTheScalarOne) {
    const LaneKernels kernel = GetParam();
    std::mt19937_64 engine(3);
    std::uniform_real_distribution<double> exponent(-1022.0, 1023.9);
    std::vector<double> x(static_cast<std::size_t>(kernel.width)), log_x(x.size());
    for (int i = 0; i < 20000; ++i) {
        for (double& value : x)
            value = i % 3 == 0 ? std::exp2(exponent(engine)) : 0.5 + static_cast<double>(engine() % 1000) / 999.0;
        if (i == 0) x[0] = DBL_MIN;
        kernel.logs_of_normals(x.data(), log_x.data());
        for (std::size_t lane = 0; lane < x.size(); ++lane)
            ASSERT_TRUE(same_bits(log_x[lane], deterministic_log(x[lane]))) << x[lane];
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltForThisProcessor, SideBySide, ::testing::ValuesIn(testing::runnable_lane_kernels()),
                         [](const ::testing::TestParamInfo<LaneKernels>& kernel) {
                             return std::string(kernel.param.name);
                         });

}  // namespace
}  // namespace raffle
