#include "replicate/rank_assignment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace raffle {
namespace {

// Each case's processes worked out by hand: the data sets in order, each to
// the process free first, the lowest of those free together.
TEST(AssignToProcesses, EachDataSetGoesToTheProcessFreeFirst) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> costs;
        int processes;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"equal costs go round in turn", {5, 5, 5, 5, 5}, 2, {0, 1, 0, 1, 0}},
        {"as many data sets as processes: one each", {9, 1, 4}, 3, {0, 1, 2}},
        // Busy until 12 | 0, 12 | 1, 12 | 4, 12 | 7, 12 | 10, 12 | 13: the last to 0.
        {"a large one first, the small ones fill in beside it", {12, 1, 3, 3, 3, 3, 2}, 2, {0, 1, 1, 1, 1, 1, 0}},
        // Busy until 2 | 2 | 2, then 6 | 2 | 2, 6 | 3 | 2, 6 | 3 | 3.
        {"ties go to the lowest index", {2, 2, 2, 4, 1, 1}, 3, {0, 1, 2, 0, 1, 2}},
        {"one process takes all", {3, 1, 2}, 1, {0, 0, 0}},
        {"no processes count as one", {3, 1}, 0, {0, 0}},
        {"a cost below zero counts as none", {-7, 1, 1}, 2, {0, 0, 1}},
        {"no data sets", {}, 4, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(assign_to_processes(c.costs, c.processes), c.expected) << c.what;
}

}  // namespace
}  // namespace raffle
