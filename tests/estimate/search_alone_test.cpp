// The search alone (estimate/search_lanes.h) on small objectives of its own,
// against the literal search of the tests (support/literal_simplex.h) with the
// same stopping measure: the same evaluations and the same final simplex, to
// the bit. The objectives reach the cases that fitted data rarely does: ties
// and NaNs among the start values, a NaN trial value, a search that never
// meets the rule, and likelihoods where the spread's guard counts or is left
// out.
#include "estimate/simplex_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "estimate/stopping_rule.h"
#include "support/literal_simplex.h"

namespace raffle {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

using Objective = std::function<double(double, double)>;

// A smooth bowl with its minimum value `floor` at (2, 3).
Objective bowl(double floor = -1.0) {
    return [floor](double r, double t) { return floor / (1.0 + (r - 2) * (r - 2) + 0.5 * (t - 3) * (t - 3)); };
}

// The given values at the three start vertices, the bowl elsewhere.
Objective starting_with(double f0, double f1, double f2) {
    return [=](double r, double t) {
        if (r == 1.0 && t == 1.0) return f0;
        if (r == 0.01 && t == 100.0) return f1;
        if (r == 100.0 && t == 0.01) return f2;
        return bowl()(r, t);
    };
}

// Every value worse than all before it: no trial point is ever taken, every
// iteration shrinks, and the values never come together.
Objective restless() {
    auto calls = std::make_shared<double>(0.0);
    return [calls](double, double) { return *calls += 1.0; };
}

struct SearchCase {
    const char* name;
    std::function<Objective()> objective;  // a fresh one for each search
    double log_reference;
};

// Runs both searches; returns the first difference, or "".
std::string compare(const SearchCase& c, Simplex& program) {
    SearchLanes lanes = {};
    program = search_alone(lanes, c.log_reference, c.objective());
    const double reference = c.log_reference;
    const testing::LiteralSearch literal = testing::literal_simplex_search(
        c.objective(),
        [reference](double worst, double best) { return likelihood_relative_spread(-worst, -best, reference); },
        FIT_TOLERANCE, MAX_SEARCH_EVALUATIONS);
    if (program.evaluations != literal.evaluations)
        return "evaluations " + std::to_string(program.evaluations) + " against " + std::to_string(literal.evaluations);
    if (program.stopped_by_limit != literal.stopped_by_limit) return "stopped by the limit";
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j)
            if (!same_bits(program.vertices[i][j], literal.vertex[i][j])) return "vertex " + std::to_string(i);
        if (!same_bits(program.values[i], literal.value[i])) return "value " + std::to_string(i);
    }
    return "";
}

TEST(SearchAlone, TakesTheLiteralSearchsPathOnSmallObjectives) {
    const SearchCase cases[] = {
        {"bowl", [] { return bowl(); }, 0.0},
        // Ties and NaNs among the start values decide best, worst and next-worst.
        {"5 3 5", [] { return starting_with(5, 3, 5); }, 0.0},
        {"5 5 3", [] { return starting_with(5, 5, 3); }, 0.0},
        {"3 5 5", [] { return starting_with(3, 5, 5); }, 0.0},
        {"4 4 4.5", [] { return starting_with(4, 4, 4.5); }, 0.0},
        {"3 2 1", [] { return starting_with(3, 2, 1); }, 0.0},
        {"7 NaN NaN", [] { return starting_with(7, kNaN, kNaN); }, 0.0},
        {"NaN 1 2", [] { return starting_with(kNaN, 1, 2); }, 0.0},
        {"1 NaN 2", [] { return starting_with(1, kNaN, 2); }, 0.0},
        {"-0 0 -0", [] { return starting_with(-0.0, 0.0, -0.0); }, 0.0},
        {"infinite", [] { return starting_with(INFINITY, 1, INFINITY); }, 0.0},
        // Trial points above t = 50 have NaN values, which are always taken.
        {"NaN above", [] { return Objective([](double r, double t) { return t > 50 ? kNaN : bowl()(r, t); }); }, 0.0},
        {"restless", [] { return restless(); }, 0.0},
        // ln L near -700, where the guard 1e-300 / L is about 1e4 and ends
        // the search long before the bare spread would; near -1000, below
        // the normal doubles, where it is left out; and a bowl whose values
        // span the band from -740 up to -640.
        {"guard counts", [] { return bowl(); }, -700.0},
        {"guard left out", [] { return bowl(); }, -1000.0},
        {"across the band", [] { return bowl(-100.0); }, -740.0},
    };
    for (const SearchCase& c : cases) {
        Simplex program;
        EXPECT_EQ(compare(c, program), "") << c.name;
    }
}

TEST(SearchAlone, FindsTheMinimumOfABowlAndPutsItFirst) {
    SearchLanes lanes = {};
    long calls = 0;
    const Objective objective = bowl();
    const Simplex found = search_alone(lanes, 0.0, [&](double r, double t) {
        ++calls;
        return objective(r, t);
    });
    EXPECT_NEAR(found.vertices[0][0], 2.0, 1e-4);
    EXPECT_NEAR(found.vertices[0][1], 3.0, 1e-4);
    EXPECT_EQ(calls - 3, found.evaluations);
    EXPECT_FALSE(found.stopped_by_limit);
    for (int i = 1; i < SIMPLEX_VERTICES; ++i) EXPECT_LE(found.values[0], found.values[i]);
}

TEST(SearchAlone, TheGuardEndsASearchEarlyOnlyWhereTheLikelihoodIsANormalNumber) {
    auto evaluations = [](double log_reference) {
        SearchLanes lanes = {};
        return search_alone(lanes, log_reference, bowl()).evaluations;
    };
    EXPECT_LT(evaluations(-700.0), evaluations(0.0));
    EXPECT_EQ(evaluations(-1000.0), evaluations(0.0));
}

TEST(SearchAlone, EqualStartValuesEndAtOnceWithVertexTwo) {
    SearchLanes lanes = {};
    const Simplex found = search_alone(lanes, 0.0, starting_with(-0.0, 0.0, -0.0));
    EXPECT_EQ(found.evaluations, 0);
    EXPECT_EQ(found.vertices[0][0], 100.0);
    EXPECT_EQ(found.vertices[0][1], 0.01);
}

TEST(SearchAlone, TheLimitEndsASearchThatNeverMeetsTheStoppingRule) {
    SearchLanes lanes = {};
    const Simplex found = search_alone(lanes, 0.0, restless());
    EXPECT_GE(found.evaluations, MAX_SEARCH_EVALUATIONS);
    EXPECT_LE(found.evaluations, MAX_SEARCH_EVALUATIONS + 4);
    EXPECT_TRUE(found.stopped_by_limit);
    for (int i = 1; i < SIMPLEX_VERTICES; ++i) EXPECT_LE(found.values[0], found.values[i]);
}

}  // namespace
}  // namespace raffle
