// The class of a count set's maximum: constructed data on both sides of each
// rule, and drawn data against the tests' own Newton-Raphson fit with t free
// of sign, whose maximum lies at t <= 0 exactly for the class at_zero.
#include "estimate/fit_boundary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "support/data_sets.h"
#include "support/newton_fit.h"

namespace raffle {
namespace {

CountSetBoundary boundary_of(const DataSet& data) {
    const LikelihoodModel model(data);
    LogLikelihoodTerms terms;
    prepare_log_likelihood(model, observed_counts(data), terms);
    return BoundaryRules(model).boundary_of(terms);
}

// Each rule, and a neighbouring count set, one count moved, on its other
// side. Rows are "x y a b"; q = ln(x / y) grows with x / y.
TEST(FitBoundary, EachRuleOnBothSides) {
    struct Case {
        const char* name;
        const char* rows;
        CountRule rule;
        FitClass fit_class;
    };
    const Case cases[] = {
        {"a clear effect", "1 2 2 5\n2 1 5 2\n3 1 6 1\n", CountRule::interior, FitClass::interior},
        {"equal shares: no slope", "1 2 5 5\n2 1 5 5\n", CountRule::slope_at_zero, FitClass::at_zero},
        {"one more a at the higher ratio", "1 2 5 5\n2 1 6 4\n", CountRule::interior, FitClass::interior},
        {"one more a at the lower ratio", "1 2 6 4\n2 1 5 5\n", CountRule::slope_at_zero, FitClass::at_zero},
        {"separated", "1 2 0 5\n2 1 5 0\n", CountRule::separated, FitClass::separated},
        {"separated with both outcomes at the dividing ratio", "1 2 0 7\n2 1 4 3\n3 1 9 0\n", CountRule::separated,
         FitClass::separated},
        {"one a below the dividing ratio", "1 2 1 6\n2 1 4 3\n3 1 9 0\n", CountRule::interior, FitClass::interior},
        {"one b above the dividing ratio", "1 2 0 7\n2 1 4 3\n3 1 8 1\n", CountRule::interior, FitClass::interior},
        {"separated the other way", "1 2 5 0\n2 1 0 5\n", CountRule::slope_at_zero, FitClass::at_zero},
        {"every a zero", "1 2 0 5\n2 1 0 3\n", CountRule::no_first_counts, FitClass::at_zero},
        {"every b zero", "1 2 5 0\n2 1 3 0\n", CountRule::no_second_counts, FitClass::at_zero},
        {"one a: separated", "1 2 0 5\n2 1 1 3\n", CountRule::separated, FitClass::separated},
        {"x = 0 with a > 0", "0 5 1 0\n2 3 4 5\n1 4 2 6\n", CountRule::zero_quantity_at_zero, FitClass::at_zero},
        {"x = 0 with a = 0: the others decide", "0 5 0 1\n2 3 4 5\n1 4 2 6\n", CountRule::interior, FitClass::interior},
        {"y = 0 with b > 0", "5 0 2 1\n1 2 2 5\n2 1 5 2\n", CountRule::zero_quantity_at_zero, FitClass::at_zero},
        {"y = 0 with b = 0: the others decide", "5 0 3 0\n1 2 2 5\n2 1 5 2\n", CountRule::interior, FitClass::interior},
        {"both quantities zero", "0 0 1 1\n1 2 2 5\n2 1 5 2\n", CountRule::zero_quantity_at_zero, FitClass::at_zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rows = c.rows;
        const DataSet data =
            testing::data_set("1 1 " + std::to_string(std::count(rows.begin(), rows.end(), '\n')) + "\n" + rows);
        EXPECT_EQ(boundary_of(data).rule, c.rule);
        const LikelihoodModel model(data);
        LogLikelihoodTerms terms;
        prepare_log_likelihood(model, observed_counts(data), terms);
        EXPECT_EQ(fit_class(model, terms), c.fit_class);
        EXPECT_EQ(observed_fit_class(data), c.fit_class);
    }
}

// Fewer than two distinct ratios fix only r (y/x)^t: no boundary, whatever
// the counts.
TEST(FitBoundary, OneRatioHasNoBoundary) {
    for (const char* text : {"1 1 2\n1 2 3 7\n2 4 5 5\n", "1 1 2\n1 2 0 7\n2 4 0 5\n", "1 1 1\n2 1 3 4\n", "1 1 0\n"})
        EXPECT_EQ(observed_fit_class(testing::data_set(text)), FitClass::interior) << text;
}

// On drawn data near no effect, t = 0 and small t: the class is at_zero
// exactly where the independent fit with t free of sign has its maximum at
// t < 0, interior where it has one at t > 0; where it has none, the counts
// (checked here row by row) are separated, and the class is separated in the
// direction of the ratios, at_zero the other way.
TEST(FitBoundary, AgreesWithAFitOfTFreeOfSign) {
    std::mt19937_64 engine(4101);
    int seen[3] = {0, 0, 0};
    for (int set = 0; set < 3000; ++set) {
        const int rows = 2 + static_cast<int>(engine() % 6);
        const DataSet data = testing::draw_synthetic_data(engine, rows, 1.0, (set % 4) * 0.4, 0.5, 6.0, 2, 6);
        const FitClass found = observed_fit_class(data);
        ++seen[static_cast<int>(found)];
        double lowest_a = 1e300;
        double highest_b = -1e300;
        double highest_a = -1e300;
        double lowest_b = 1e300;
        int a = 0;
        int b = 0;
        for (const DataRow& row : data.rows) {
            const double ratio = static_cast<double>(row.x) / row.y;
            if (row.a > 0 && ratio < lowest_a) lowest_a = ratio;
            if (row.b > 0 && ratio > highest_b) highest_b = ratio;
            if (row.a > 0 && ratio > highest_a) highest_a = ratio;
            if (row.b > 0 && ratio < lowest_b) lowest_b = ratio;
            a += row.a;
            b += row.b;
        }
        if (a == 0 || b == 0) {
            EXPECT_EQ(found, FitClass::at_zero) << "set " << set;
            continue;
        }
        if (highest_b <= lowest_a) {
            EXPECT_EQ(found, FitClass::separated) << "set " << set;
            continue;
        }
        if (highest_a <= lowest_b) {  // separated the other way: t runs off to -infinity
            EXPECT_EQ(found, FitClass::at_zero) << "set " << set;
            continue;
        }
        const testing::NewtonFit free = testing::newton_fit(data, observed_counts(data));
        ASSERT_TRUE(free.converged) << "set " << set;
        // Away from t = 0 by more than the reference's own precision.
        if (free.t > 1e-7) {
            EXPECT_EQ(found, FitClass::interior) << "set " << set << ": t " << free.t;
        } else if (free.t < -1e-7) {
            EXPECT_EQ(found, FitClass::at_zero) << "set " << set << ": t " << free.t;
        }
    }
    // Each class is met often enough to mean something.
    EXPECT_GT(seen[0], 300);
    EXPECT_GT(seen[1], 300);
    EXPECT_GT(seen[2], 100);
}

}  // namespace
}  // namespace raffle
