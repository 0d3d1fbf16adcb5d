/*
 * Checks a one-dimensional maximiser on parabolas whose tops are known beforehand, and a
 * sign-change bisection on functions whose roots are known, both through plain lambdas with no
 * likelihood involved.
 */
#include "estimate/line_search.h"

#include <gtest/gtest.h>

#include <cmath>

namespace raffle {
namespace {

// A concave parabola with its top inside, beyond either edge, and far from
// the start; the maximum at an edge must come out exactly there.
TEST(MaximiseConcave, FindsTheTopOrTheEdgeItRisesTo) {
    struct Case {
        const char* name;
        double top, lower, upper, start;
        double expected;
        bool at_lower, at_upper;
    };
    const Case cases[] = {
        {"inside", 2.5, 0.0, 10.0, 1.0, 2.5, false, false},
        {"inside, start far above", 2.5, 0.0, 1e6, 9e5, 2.5, false, false},
        {"below the lower edge", -3.0, 0.0, 10.0, 4.0, 0.0, true, false},
        {"above the upper edge", 30.0, -5.0, 10.0, 0.0, 10.0, false, true},
        {"start at the top", 1.0, 0.0, 2.0, 1.0, 1.0, false, false},
    };
    for (const Case& c : cases) {
        // With top 30 on [-5, 10] the parabola is still rising at 10, where it is -400, so the
        // edge is the maximum and at_upper must be set.
        const auto f = [&](double s) { return -(s - c.top) * (s - c.top); };
        const LineMaximum best = maximise_concave(f, c.lower, c.upper, c.start, 0.05, 1e-10);
        EXPECT_NEAR(best.argument, c.expected, 1e-8) << c.name;
        EXPECT_EQ(best.at_lower, c.at_lower) << c.name;
        EXPECT_EQ(best.at_upper, c.at_upper) << c.name;
        if (c.at_lower) {
            EXPECT_EQ(best.argument, c.lower) << c.name;
        }
        if (c.at_upper) {
            EXPECT_EQ(best.argument, c.upper) << c.name;
        }
    }
}

TEST(BisectSignChange, MeetsTheAbsoluteOrRelativeTolerance) {
    // Runs from -2 at 0 to 62 at 4, so the bracket holds the sign change.
    const auto cube = [](double s) { return s * s * s - 2.0; };
    const double root = std::cbrt(2.0);
    EXPECT_NEAR(bisect_sign_change(cube, 0.0, 4.0, 1e-9, 0.0), root, 1e-9);
    EXPECT_NEAR(bisect_sign_change(cube, 0.0, 4.0, 0.0, 1e-7), root, 1e-7 * root);
    // With a root of 3e-12, a relative tolerance of 1e-7 means an error of about 3e-19; stopping
    // at an absolute 1e-7 could miss the 1e-18 bound.
    const auto tiny = [](double s) { return s - 3e-12; };
    EXPECT_NEAR(bisect_sign_change(tiny, 0.0, 1.0, 0.0, 1e-7), 3e-12, 1e-18);
}

}  // namespace
}  // namespace raffle
