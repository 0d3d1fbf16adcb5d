/*
 * Shares out the costs greedily in one pass, keeping each process's total so far in busy_until.
 */
#include "replicate/rank_assignment.h"

#include <algorithm>
#include <cstddef>

namespace raffle {

std::vector<int> assign_to_processes(const std::vector<std::int64_t>& costs, int processes) {
    std::vector<std::int64_t> busy_until(static_cast<std::size_t>(std::max(1, processes)), 0);
    std::vector<int> assigned;
    assigned.reserve(costs.size());
    for (const std::int64_t cost : costs) {
        // min_element keeps the first of equal ones: the lowest index.
        const auto free_first = std::min_element(busy_until.begin(), busy_until.end());
        *free_first += std::max<std::int64_t>(0, cost);
        // Costs 5, 3, 1, 4 on two processes give 0, 1, 1, 1: before the last, the totals are 5 and
        // 4.
        assigned.push_back(static_cast<int>(free_first - busy_until.begin()));
    }
    return assigned;
}

}  // namespace raffle
