// Fits on data of ordinary shape whose direct likelihood product leaves the
// double range: many rows, many trials, large quantities, large row totals.
// The fit must agree with the independent Newton-Raphson maximisation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "data/data_parser.h"
#include "data/echo.h"
#include "estimate/fit.h"
#include "run/data_files.h"
#include "run/run_sequence.h"
#include "support/direct_likelihood.h"
#include "support/literal_run.h"
#include "support/newton_fit.h"
#include "support/recording_console.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

struct Shape {
    const char* name;
    int rows;
    double r, t;
    double low, high;
    int min_trials, max_trials;
};

class RangeFit : public ::testing::TestWithParam<Shape> {};

TEST_P(RangeFit, AgreesWithNewtonRaphsonWhereTheDirectProductFails) {
    const Shape shape = GetParam();
    std::mt19937_64 engine(2026);
    const DataSet drawn = testing::draw_synthetic_data(engine, shape.rows, shape.r, shape.t, shape.low, shape.high,
                                                       shape.min_trials, shape.max_trials);
    const Counts counts = observed_counts(drawn);
    const testing::NewtonFit reference = testing::newton_fit(drawn, counts);
    ASSERT_TRUE(reference.converged);
    ASSERT_GT(reference.t, 0.05);

    // The direct product is out of its range here: at a start vertex it is
    // zero or NaN, and the direct fit misses the maximum.
    const testing::LiteralFit direct = testing::literal_fit(drawn, counts);
    EXPECT_GT(std::fabs(direct.r - reference.r) / reference.r + std::fabs(direct.t - reference.t) / reference.t, 1e-2);

    const LikelihoodModel model(drawn);
    const Estimates estimates = Fitter(model).fit(counts);
    EXPECT_NEAR(estimates.r, reference.r, 1e-4 * reference.r);
    EXPECT_NEAR(estimates.t, reference.t, 1e-4 * reference.t);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RangeFit,
                         ::testing::Values(Shape{"ManyRows", 400, 1.0, 1.0, 0.5, 4.0, 10, 30},
                                           Shape{"ManyTrials", 50, 3.0, 0.3, 0.5, 4.0, 80, 120},
                                           Shape{"LargeQuantities", 15, 1.2, 1.2, 1500, 9000, 20, 60},
                                           Shape{"LargeTotals", 6, 0.8, 0.7, 0.5, 4.0, 1100, 1500}),
                         [](const ::testing::TestParamInfo<Shape>& shape_info) {
                             return std::string(shape_info.param.name);
                         });

}  // namespace
}  // namespace raffle

namespace raffle {
namespace {

// A whole run on large quantities, drawn under the data file's own null: the
// direct product is NaN at a start vertex of every fit there, which made all
// p-values 1. The tests of r and t must now give p-values inside (0, 1).
TEST(RangeFitRun, PValuesUnderTheOwnNullAreNotDegenerate) {
    std::mt19937_64 engine(77);
    const DataSet drawn = testing::draw_synthetic_data(engine, 15, 1.2, 1.2, 1500, 9000, 20, 60);
    testing::TemporaryDirectory directory;
    std::string text = "1.2 1.2 15\n";
    for (const DataRow& row : drawn.rows) {
        char line[128];
        std::snprintf(line, sizeof line, "%.9g %.9g %d %d\n", static_cast<double>(row.x), static_cast<double>(row.y),
                      row.a, row.b);
        text += line;
    }
    testing::write_bytes(directory.path() / DATA_FILE_NAME, text);
    testing::RecordingConsole console;
    run_program(RunSeed{12345u}, directory.path(), console, SamplingPlan{5000, 500, 0});
    const std::string results = testing::read_bytes(directory.path() / RESULTS_FILE_NAME);
    std::vector<double> p_values;
    for (std::size_t at = results.find("p="); at != std::string::npos; at = results.find("p=", at + 2))
        p_values.push_back(std::stod(results.substr(at + 2)));
    ASSERT_EQ(p_values.size(), 3u) << results;
    EXPECT_GT(p_values[0], 0.0) << results;
    EXPECT_LT(p_values[0], 1.0) << results;
    EXPECT_GT(p_values[1], 0.0) << results;
    EXPECT_LT(p_values[1], 1.0) << results;
}

}  // namespace
}  // namespace raffle
