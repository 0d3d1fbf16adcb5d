// A slow, literal computation of a whole run, independent of the program's
// own replicate loop, search and likelihood: per trial the draw is divided
// and compared with p, every fit is the literal simplex search (its own code,
// support/literal_simplex.h) minimising minus the direct product of binomial
// probabilities, the samples are sorted with the standard library and the
// tails are counted by plain filters. Used to check the golden outputs.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "data/data_set.h"

namespace raffle::testing {

struct LiteralFit {
    double r = 0.0;
    double t = 0.0;
};

// The fit of first counts k with the direct likelihood product as objective.
LiteralFit literal_fit(const DataSet& data, std::span<const std::int32_t> k);

struct RunOutput {
    std::string console;  // everything printed before the key wait
    std::string results;  // the content of results.txt
};

RunOutput literal_run(std::uint32_t seed, const DataSet& data);

}  // namespace raffle::testing
