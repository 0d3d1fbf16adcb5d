#include "inference/tail_count.h"

#include <gtest/gtest.h>

#include <vector>

namespace raffle {
namespace {

using Sample = std::vector<double>;

struct TailCase {
    double estimate;
    Tail tail;
    int count;
};

TEST(TailCount, CountsFromTheMatchingEnd) {
    Sample ramp;  // 1, 2, ..., 100000
    for (int i = 0; i < 100000; ++i) ramp.push_back(i + 1);
    const TailCase cases[] = {
        {50000, Tail::upper, 50001},   {50000, Tail::lower, 50000},  // an equal sample counts in both
        {99999.5, Tail::upper, 1},     {0.5, Tail::lower, 0},       {0.5, Tail::upper, 100000},
        {100000, Tail::lower, 100000}, {100001, Tail::upper, 0},
    };
    for (const TailCase& c : cases) EXPECT_EQ(tail_count(ramp, c.estimate, c.tail), c.count) << c.estimate;

    Sample ties;  // 30000 zeros, 40000 twos, 30000 fives
    for (int i = 0; i < 100000; ++i) ties.push_back(i < 30000 ? 0.0 : i < 70000 ? 2.0 : 5.0);
    EXPECT_EQ(tail_count(ties, 2.0, Tail::upper), 70000);
    EXPECT_EQ(tail_count(ties, 2.0, Tail::lower), 70000);
    EXPECT_EQ(tail_count(ties, 0.0, Tail::upper), 100000);  // t = 0 against samples that are never negative
}

TEST(TailCount, TheNullValueChoosesTheTailInSinglePrecision) {
    EXPECT_EQ(tail_beyond_null(1.5, 1.5f), Tail::lower);  // equal: lower tail
    EXPECT_EQ(tail_beyond_null(0.1, 0.1f), Tail::lower);  // 0.1 is below the float nearest 0.1
    EXPECT_EQ(tail_beyond_null(0.10000001, 0.1f), Tail::upper);
    EXPECT_EQ(tail_beyond_null(2.0, 3.0f), Tail::lower);
}

TEST(TailCount, ProbabilityIsTheShareOfTheReplicates) {
    EXPECT_EQ(tail_probability(0, 100000), 0.0);
    EXPECT_EQ(tail_probability(100000, 100000), 1.0);
    // EXPECT_EQ compares doubles exactly, so a quotient off by one rounding step fails.
    EXPECT_EQ(tail_probability(3, 100000), 3.0 / 100000.0);
    EXPECT_EQ(tail_probability(1, 3), 1.0 / 3.0);
}

// (count + 1) / (replicates + 1), never 0, and exact where the quotient is
// a double: 1 / 2 at no replicates, 1 at every one in the tail.
TEST(TailCount, PPlusOneCountsTheDataAmongTheReplicates) {
    EXPECT_EQ(p_plus_one(0, 0), 1.0);
    EXPECT_EQ(p_plus_one(0, 1), 0.5);
    EXPECT_EQ(p_plus_one(1, 3), 0.5);
    EXPECT_EQ(p_plus_one(100000, 100000), 1.0);
    EXPECT_EQ(p_plus_one(0, 99999), 1e-5);
    EXPECT_EQ(p_plus_one(48739, 100000), 48740.0 / 100001.0);
    EXPECT_GT(p_plus_one(0, 2147483647), 0.0);
}

// At a boundary of t, the tail points away from the null's t (at t = 0 the
// lower unless the null's t is 0 itself), and the count is the replicates of
// the observation's class towards the boundary, every replicate the other way.
TEST(TailCount, AtABoundaryTheTiesAreTheClassAndTheFarTailHoldsEveryReplicate) {
    EXPECT_EQ(boundary_tail(FitClass::at_zero, 1.0f), Tail::lower);
    EXPECT_EQ(boundary_tail(FitClass::at_zero, 1e-30f), Tail::lower);
    EXPECT_EQ(boundary_tail(FitClass::at_zero, 0.0f), Tail::upper);
    EXPECT_EQ(boundary_tail(FitClass::separated, 1e30f), Tail::upper);
    EXPECT_EQ(boundary_tail(FitClass::separated, 0.0f), Tail::upper);

    // 5 interior, 3 at zero, 2 separated, sorted as the engine sorts them.
    const Sample classes = {0, 0, 0, 0, 0, 1, 1, 1, 2, 2};
    struct Case {
        FitClass observed;
        Tail tail;
        int count;
        int ties;
    };
    const Case cases[] = {
        {FitClass::at_zero, Tail::lower, 3, 3},
        {FitClass::at_zero, Tail::upper, 10, 3},
        {FitClass::separated, Tail::upper, 2, 2},
        {FitClass::separated, Tail::lower, 10, 2},
    };
    for (const Case& c : cases) {
        const BoundaryCount found = boundary_tail_count(classes, c.observed, c.tail);
        EXPECT_EQ(found.count, c.count) << fit_class_name(c.observed) << " " << static_cast<int>(c.tail);
        EXPECT_EQ(found.ties, c.ties) << fit_class_name(c.observed);
    }
    EXPECT_EQ(boundary_tail_count(Sample{0, 0, 0}, FitClass::at_zero, Tail::lower).count, 0);
    EXPECT_EQ(boundary_tail_count(Sample{}, FitClass::separated, Tail::upper).count, 0);
}

}  // namespace
}  // namespace raffle
