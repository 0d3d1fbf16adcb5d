// Which process draws each data set's replicates when several processes
// share a batch's data sets whole: the data sets are taken in order, each by
// the process that, counting the costs of what it already took, is free
// first (the lowest index of those free together). So the first `processes`
// data sets go one to each, every process's data sets come in the batch's
// order, and with equal costs they go round in turn. A data set's cost is
// what its replicates take, about its rows times its replicates, as each
// fit's evaluations run over every row.
#pragma once

#include <cstdint>
#include <vector>

namespace raffle {

// The process of each cost's data set, 0 .. processes - 1 (all 0 when
// processes < 2).
std::vector<int> assign_to_processes(const std::vector<std::int64_t>& costs, int processes);

}  // namespace raffle
