// Profile-likelihood intervals against an independent computation
// (support/profile_reference.h): Newton's method for each inner maximum, the
// standard library's exp and log, a plain scan and bisection for each end.
// Data sets where both ends exist, where the interval reaches t = 0, where the
// counts are separated (t's upper end does not exist), and where r and t
// cannot both be estimated.
#include "estimate/profile_likelihood.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "estimate/fit.h"
#include "support/data_sets.h"
#include "support/profile_reference.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

double log_coefficients(const DataSet& data) {
    double sum = 0.0;
    for (const DataRow& row : data.rows)
        sum += std::lgamma(row.n + 1.0) - std::lgamma(row.a + 1.0) - std::lgamma(row.b + 1.0);
    return sum;
}

// The program's end against the reference's: both found and equal to within
// the program's tolerance, or neither found.
void expect_same_end(const IntervalEnd& end, const testing::ReferenceEnd& reference, bool log_scale,
                     const std::string& what) {
    ASSERT_EQ(end.found, reference.found) << what << ": program " << end.value << ", reference " << reference.value;
    if (!end.found) return;
    const double expected = log_scale ? std::exp(reference.value) : reference.value;
    EXPECT_NEAR(end.value, expected, 1e-6 * std::fabs(expected)) << what;
}

struct Ends {
    bool r_lower, r_upper, t_lower, t_upper;
};

TEST(ProfileIntervals, EndsAgreeWithAnIndependentComputation) {
    struct Case {
        const char* name;
        std::string data;
        Ends found;
    };
    const Case cases[] = {
        {"example data",
         testing::read_bytes(std::string(RAFFLE_SOURCE_DIR) + "/examples/raffledata.txt"),
         {true, true, true, true}},
        {"weak effect: the interval reaches t = 0",
         "1 1 3\n1 2 10 11\n2 1 11 10\n1 1 5 5\n",
         {true, true, false, true}},
        {"effect the other way: estimate at t = 0", "1 1 2\n1 2 11 10\n2 1 10 11\n", {true, true, false, true}},
        {"large counts", "1 1 4\n1 3 240 760\n2 2 510 490\n5 1 830 170\n3 2 600 420\n", {true, true, true, true}},
        {"separated by the ratio", "1 1 3\n1 2 0 7\n2 1 4 3\n3 1 9 0\n", {true, false, true, false}},
        {"every ratio equal", "1 1 3\n1 2 3 7\n2 4 5 5\n3 6 1 9\n", {false, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DataSet data = testing::data_set(c.data);
        const LikelihoodModel model(data);
        const ObservedFit observed = fit_observed(model);
        const ProfileIntervals intervals = profile_intervals(observed);
        ASSERT_EQ(intervals.outcome, ProfileOutcome::computed);

        const double maximum = testing::reference_maximum(data);
        EXPECT_NEAR(intervals.log_likelihood_max, maximum + log_coefficients(data), 1e-8);

        const auto of_r = [&](double log_r) { return testing::reference_profile_of_r(data, log_r); };
        const auto of_t = [&](double t) { return testing::reference_profile_of_t(data, t); };
        const double u = std::log(intervals.r_at_max);
        const double t = intervals.t_at_max;
        // Where the counts are separated the maximum lies at infinity and the
        // program's estimate is wherever its search stopped on the way, so
        // the scan for r's lower end runs down past ln r = -150 whatever u is.
        const testing::ReferenceEnd r_lower =
            testing::reference_end(of_r, maximum, CHI_SQUARE_ONE_95, u, std::min(u - 150, -150.0), 0.05);
        // The reference keeps t at most 1000, so it can follow r only while
        // 1000 ln(x / y) still reaches ln r: up to ln r = 693 for these
        // ratios, beyond which its profile falls for want of t alone.
        const double r_scan_end = std::max(u, std::min(u + 150, 600.0));
        const testing::ReferenceEnd r_upper =
            testing::reference_end(of_r, maximum, CHI_SQUARE_ONE_95, u, r_scan_end, 0.05);
        const testing::ReferenceEnd t_lower = testing::reference_end(of_t, maximum, CHI_SQUARE_ONE_95, t, 0.0, 0.01);
        const testing::ReferenceEnd t_upper = testing::reference_end(of_t, maximum, CHI_SQUARE_ONE_95, t, t + 50, 0.05);
        expect_same_end(intervals.r.lower, r_lower, true, "r lower");
        expect_same_end(intervals.r.upper, r_upper, true, "r upper");
        expect_same_end(intervals.t.lower, t_lower, false, "t lower");
        expect_same_end(intervals.t.upper, t_upper, false, "t upper");
        EXPECT_EQ(intervals.r.lower.found, c.found.r_lower);
        EXPECT_EQ(intervals.r.upper.found, c.found.r_upper);
        EXPECT_EQ(intervals.t.lower.found, c.found.t_lower);
        EXPECT_EQ(intervals.t.upper.found, c.found.t_upper);
        if (!c.found.t_lower) {
            EXPECT_EQ(intervals.t.lower.value, 0.0);  // the interval reaches t's own edge
        }
    }
}

// The chi-square(1) points against R's qchisq(level, 1), printed with 17 digits.
TEST(ProfileIntervals, ThresholdIsTheChiSquarePointOfTheLevel) {
    struct Case {
        double level;
        double point;
    };
    const Case cases[] = {{1e-6, 1.5707963267957164e-12}, {0.25, 0.10153104426762159},   {0.5, 0.45493642311957283},
                          {0.8, 1.6423744151498156},      {0.9, 2.7055434540954155},     {0.99, 6.6348966010212127},
                          {0.999, 10.827566170662729},    {1 - 1e-9, 37.324893106518715}};
    for (const Case& c : cases) EXPECT_NEAR(profile_threshold(c.level), c.point, 1e-13 * c.point) << c.level;
    EXPECT_EQ(profile_threshold(0.95), CHI_SQUARE_ONE_95);
    for (const double outside : {0.0, 1.0, -0.5, 2.0, std::nan("")})
        EXPECT_TRUE(std::isnan(profile_threshold(outside)));
}

// At 0.9 and 0.99 the ends are the reference's at the level's point; at 0.95
// they are the program's intervals to the bit.
TEST(ProfileIntervals, EndsAtAnyLevel) {
    const DataSet data =
        testing::data_set(testing::read_bytes(std::string(RAFFLE_SOURCE_DIR) + "/examples/raffledata.txt"));
    const LikelihoodModel model(data);
    const ObservedFit observed = fit_observed(model);
    const ProfileIntervals at_95 = profile_intervals_at_level(observed, 0.95);
    const ProfileIntervals program = profile_intervals(observed);
    EXPECT_EQ(at_95.threshold, program.threshold);
    for (const auto& [end, expected] :
         {std::pair{at_95.r.lower.value, program.r.lower.value}, std::pair{at_95.r.upper.value, program.r.upper.value},
          std::pair{at_95.t.lower.value, program.t.lower.value}, std::pair{at_95.t.upper.value, program.t.upper.value}})
        EXPECT_EQ(end, expected);

    const double maximum = testing::reference_maximum(data);
    const auto of_t = [&](double t) { return testing::reference_profile_of_t(data, t); };
    const auto of_r = [&](double log_r) { return testing::reference_profile_of_r(data, log_r); };
    struct Level {
        double level;
        double point;  // R's qchisq(level, 1)
    };
    double previous_width = 0.0;
    for (const Level& level : {Level{0.9, 2.7055434540954155}, Level{0.99, 6.6348966010212127}}) {
        SCOPED_TRACE(level.level);
        const ProfileIntervals intervals = profile_intervals_at_level(observed, level.level);
        const double u = std::log(intervals.r_at_max);
        const double t = intervals.t_at_max;
        expect_same_end(intervals.t.lower, testing::reference_end(of_t, maximum, level.point, t, 0.0, 0.01), false,
                        "t lower");
        expect_same_end(intervals.t.upper, testing::reference_end(of_t, maximum, level.point, t, t + 50, 0.05), false,
                        "t upper");
        expect_same_end(intervals.r.lower, testing::reference_end(of_r, maximum, level.point, u, u - 150, 0.05), true,
                        "r lower");
        expect_same_end(intervals.r.upper, testing::reference_end(of_r, maximum, level.point, u, u + 150, 0.05), true,
                        "r upper");
        const double width = intervals.t.upper.value - intervals.t.lower.value;
        EXPECT_GT(width, previous_width);
        previous_width = width;
    }
}

TEST(ProfileIntervals, NotComputedWhereARowHasAZeroQuantity) {
    const DataSet data = testing::data_set("1 1 3\n0 5 0 3\n2 3 4 5\n1 4 2 6\n");
    const LikelihoodModel model(data);
    const ProfileIntervals intervals = profile_intervals(fit_observed(model));
    EXPECT_EQ(intervals.outcome, ProfileOutcome::zero_quantity_rows);
}

}  // namespace
}  // namespace raffle
