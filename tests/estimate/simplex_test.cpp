#include "estimate/simplex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace raffle {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct RankingCase {
    double values[3];
    int best, worst, next_worst;
};

TEST(RankVertices, TiesAndNaNsFollowTheFixedRules) {
    const RankingCase cases[] = {
        {{5, 3, 5}, 1, 0, 2},       {{5, 5, 3}, 2, 1, 0},      {{3, 5, 5}, 0, 1, 2},
        {{4, 4, 4}, 2, 1, 0},       {{1, 2, 3}, 0, 2, 1},      {{3, 2, 1}, 2, 0, 1},
        {{7, kNaN, kNaN}, 0, 0, 2}, {{kNaN, 1, 2}, 0, 0, 2},   {{1, kNaN, 2}, 0, 2, 0},
        {{-0.0, 0.0, -0.0}, 2, 1, 0},
    };
    for (const RankingCase& c : cases) {
        const VertexRanking ranking = rank_vertices(c.values);
        EXPECT_EQ(ranking.best, c.best) << c.values[0] << " " << c.values[1] << " " << c.values[2];
        EXPECT_EQ(ranking.worst, c.worst) << c.values[0] << " " << c.values[1] << " " << c.values[2];
        EXPECT_EQ(ranking.next_worst, c.next_worst)
            << c.values[0] << " " << c.values[1] << " " << c.values[2];
    }
}

// A smooth bowl with its minimum at (2, 3).
struct Bowl {
    int calls = 0;
    double operator()(double r, double t) {
        ++calls;
        return -1.0 / (1.0 + (r - 2) * (r - 2) + 0.5 * (t - 3) * (t - 3));
    }
    static double relative_spread(double w, double b) { return plain_relative_spread(w, b); }
};

void start(Simplex& simplex, Bowl& bowl) {
    initial_simplex(simplex);
    for (int i = 0; i < SIMPLEX_VERTICES; ++i)
        simplex.values[i] = bowl(simplex.vertices[i][0], simplex.vertices[i][1]);
}

TEST(SimplexMinimise, FindsTheMinimumOfABowlAndPutsItFirst) {
    Bowl bowl;
    Simplex simplex;
    start(simplex, bowl);
    simplex_minimise(simplex, SIMPLEX_DIMENSION, FIT_TOLERANCE, bowl);
    EXPECT_NEAR(simplex.vertices[0][0], 2.0, 1e-4);
    EXPECT_NEAR(simplex.vertices[0][1], 3.0, 1e-4);
    EXPECT_EQ(bowl.calls - 3, simplex.evaluations);
    EXPECT_FALSE(simplex.stopped_by_limit);
    for (int i = 1; i < SIMPLEX_VERTICES; ++i) EXPECT_LE(simplex.values[0], simplex.values[i]);
}

// Stops at once when the spread is below the tolerance; a spread exactly at
// the tolerance does not stop the search.
struct ScriptedSpread {
    double first_spread;
    int spreads_asked = 0;
    double operator()(double, double) { return 1.0; }
    double relative_spread(double, double) { return spreads_asked++ == 0 ? first_spread : 0.0; }
};

TEST(SimplexMinimise, OnlyASpreadBelowTheToleranceStops) {
    for (double spread : {FIT_TOLERANCE, std::nextafter(FIT_TOLERANCE, 0.0), kNaN}) {
        ScriptedSpread objective{spread};
        Simplex simplex;
        initial_simplex(simplex);
        simplex.values[0] = simplex.values[1] = simplex.values[2] = 1.0;
        simplex_minimise(simplex, SIMPLEX_DIMENSION, FIT_TOLERANCE, objective);
        EXPECT_EQ(simplex.evaluations > 0, spread == FIT_TOLERANCE) << spread;
    }
}

TEST(SimplexMinimise, EqualStartValuesEndAtOnceWithVertexTwo) {
    ScriptedSpread objective{0.0};
    Simplex simplex;
    initial_simplex(simplex);
    simplex.values[0] = simplex.values[1] = simplex.values[2] = -0.0;
    simplex_minimise(simplex, SIMPLEX_DIMENSION, FIT_TOLERANCE, objective);
    EXPECT_EQ(simplex.evaluations, 0);
    EXPECT_EQ(simplex.vertices[0][0], 100.0);
    EXPECT_EQ(simplex.vertices[0][1], 0.01);
}

// An objective whose every value is worse than all before it: no trial point
// is ever taken, every iteration shrinks, and the simplex collapses onto its
// best vertex while the values of the others keep growing apart from its own.
struct Restless {
    double calls = 0.0;
    double operator()(double, double) { return calls += 1.0; }
    static double relative_spread(double w, double b) { return plain_relative_spread(w, b); }
};

TEST(SimplexMinimise, AGuardEndsASearchThatNeverMeetsTheStoppingRule) {
    Restless objective;
    Simplex simplex;
    initial_simplex(simplex);
    for (int i = 0; i < SIMPLEX_VERTICES; ++i) simplex.values[i] = objective(0, 0);
    simplex_minimise(simplex, SIMPLEX_DIMENSION, FIT_TOLERANCE, objective);
    EXPECT_GE(simplex.evaluations, MAX_SEARCH_EVALUATIONS);
    EXPECT_LE(simplex.evaluations, MAX_SEARCH_EVALUATIONS + 4);
    EXPECT_TRUE(simplex.stopped_by_limit);
    const VertexRanking ranking = rank_vertices(simplex.values);
    EXPECT_EQ(simplex.values[0], simplex.values[ranking.best]);
}

// Trial points with a NaN value always replace the vertex they are formed from.
struct NaNAbove {
    double operator()(double, double t) { return t > 50 ? kNaN : 1.0; }
    static double relative_spread(double w, double b) { return plain_relative_spread(w, b); }
};

TEST(SimplexTrial, ANaNTrialValueIsAlwaysTaken) {
    NaNAbove objective;
    Simplex simplex;
    simplex.vertices[0][0] = 0; simplex.vertices[0][1] = 0;
    simplex.vertices[1][0] = 1; simplex.vertices[1][1] = 100;
    simplex.vertices[2][0] = 2; simplex.vertices[2][1] = 30;
    simplex.values[0] = 1; simplex.values[1] = kNaN; simplex.values[2] = 5;
    ColumnSums sums;
    set_column_sums(simplex, sums);
    // Reflection of vertex 2 through the midpoint (0.5, 50): (-1, 70), NaN.
    const double value = simplex_trial(simplex, sums, SIMPLEX_DIMENSION, 2, REFLECTION_FACTOR, objective);
    EXPECT_TRUE(std::isnan(value));
    EXPECT_TRUE(std::isnan(simplex.values[2]));
    EXPECT_EQ(simplex.vertices[2][0], -1.0);
    EXPECT_EQ(simplex.vertices[2][1], 70.0);
    EXPECT_EQ(sums[0], 0.0);
    EXPECT_EQ(sums[1], 170.0);
    // A number no better than the vertex is not taken, but its value is returned.
    simplex.values[0] = 0.5;
    const double worse = simplex_trial(simplex, sums, SIMPLEX_DIMENSION, 0, CONTRACTION_FACTOR, objective);
    EXPECT_EQ(worse, 1.0);
    EXPECT_EQ(simplex.values[0], 0.5);
    EXPECT_EQ(simplex.vertices[0][1], 0.0);
}

}  // namespace
}  // namespace raffle
