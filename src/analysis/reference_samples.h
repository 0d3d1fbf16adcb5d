// The reference distributions of the estimates: REPLICATES replicates, each
// drawing one set of first counts under the zero null (r0, 0) and one under
// the inputted null (r0, t0), fitting each, and keeping the absolute estimates;
// then each sample is sorted ascending.
#pragma once

#include <array>

#include "data/raffle_data.h"
#include "run/console.h"
#include "simulate/random_source.h"

namespace raffle {

inline constexpr int REPLICATES = 100000;
inline constexpr int PROGRESS_STEP = 1000;

struct ReferenceSamples {
    std::array<double, REPLICATES> inputted_r_samples;
    std::array<double, REPLICATES> inputted_t_samples;
    std::array<double, REPLICATES> zero_t_samples;
};

// Fills and sorts the three samples, printing the countdown on the console.
// simulated is scratch for the drawn first counts.
void build_reference_samples(const RaffleData& data, const CountArray& n, CountArray& simulated,
                             RandomSource& random, ReferenceSamples& samples, Console& console);

}  // namespace raffle
