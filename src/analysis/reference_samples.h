// The reference distributions of the estimates: REPLICATES replicates, each
// drawing one set of first counts under the zero null (r0, 0) and one under
// the inputted null (r0, t0), fitting each, and keeping the absolute estimates;
// then each sample is sorted ascending.
#pragma once

#include <array>
#include <cstdint>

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

// What the replicate phase tells besides the samples.
struct ReplicateSummary {
    long fits = 0;                   // 2 per replicate
    long fits_stopped_by_limit = 0;  // fits that ended at the evaluation limit
};

// Fills and sorts the three samples, printing the countdown on the console.
// simulated is scratch for the drawn first counts; random ends moved on by
// the draws of every replicate.
//
// Replicates run side by side on `workers` threads (0: one per processor),
// each replicate with exactly the draws it gets when they run one after
// another, so the samples do not depend on the number of threads.
ReplicateSummary build_reference_samples(const RaffleData& data, const CountArray& n,
                                         CountArray& simulated, RandomSource& random,
                                         ReferenceSamples& samples, Console& console, int workers = 0);

// The draws one replicate takes: one per trial, under each of the two nulls.
std::uint64_t draws_per_replicate(const RaffleData& data, const CountArray& n);

}  // namespace raffle
