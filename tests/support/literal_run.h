// A slow, literal computation of a whole run, independent of the program's
// own replicate loop: per trial the draw is divided and compared with p, every
// fit minimises minus the direct product of binomial probabilities, the
// samples are sorted with the standard library and the tails are counted by
// plain filters. Used to check the golden outputs of the program.
#pragma once

#include <cstdint>
#include <string>

#include "data/raffle_data.h"
#include "estimate/fit.h"

namespace raffle::testing {

// The fit of counts k with the direct likelihood product as objective.
Estimates literal_fit(const CountArray& n, const CountArray& k, const RaffleData& data);

struct RunOutput {
    std::string console;  // everything printed before the key wait
    std::string results;  // the content of results.txt
};

RunOutput literal_run(std::uint32_t seed, const RaffleData& data, const CountArray& n,
                      const CountArray& a);

}  // namespace raffle::testing
