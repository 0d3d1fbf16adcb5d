// The short readable summary that --summary adds to the console after the
// results: the estimates with their profile-likelihood intervals (and t with
// its sign free), each test with its null, tail, count, p, Monte Carlo
// standard error and (count + 1) / (replicates + 1), the joint test with its
// chi-square p, the goodness of fit, the random source and seed, and the
// warnings. Like the results it begins with two line ends and ends without
// one; it is not written to the results file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_set.h"
#include "inference/joint_test.h"
#include "inference/observed_statistics.h"
#include "inference/run_warnings.h"
#include "inference/tail_tests.h"

namespace raffle {

struct SummaryFacts {
    const DataSet& data;
    const TailTests& tests;
    const ObservedStatistics& statistics;
    const JointTest& joint;
    const std::vector<RunWarning>& warnings;
    std::uint32_t seed = 0;
    std::string_view generator;
};

std::string run_summary_text(const SummaryFacts& facts);

}  // namespace raffle
