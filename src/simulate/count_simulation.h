// Drawing simulated first counts under given parameters (r, t): every row
// keeps its total n and gets the number of successes in n trials, each
// succeeding with the row's probability
//     p = x^t / (x^t + r y^t),
// r and t used as passed, signs included. One draw d per trial, in row and
// trial order; the trial fails only when u = d / 32767.0000000001 >= p, so a
// NaN p makes every trial a success.
//
// Since u grows with d, the successful draws of a row are exactly those below
// a threshold: the number of draws d in 0..32767 whose trial succeeds. The
// threshold is found once per row and null hypothesis, and each draw is then
// tested against it; the result is the same, draw for draw, as the test of u
// against p.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/data_set.h"
#include "simulate/random_source.h"

namespace raffle {

inline constexpr double DRAW_DIVISOR = 32767.0000000001;

// The success probability of a row under (r, t), signs as passed.
double success_probability(double x, double y, double r, double t);

// Whether a trial with draw d succeeds under probability p.
inline bool trial_succeeds(int draw, double p) {
    const double u = static_cast<double>(draw) / DRAW_DIVISOR;
    return !(u >= p);  // a NaN p fails the test and so succeeds
}

// Per row, the number of draws 0..32767 that succeed under (r, t).
using SuccessThresholds = std::vector<std::int32_t>;
SuccessThresholds success_thresholds(const DataSet& data, float r, float t);

// Draws the first count of every row into counts (one entry per row): for
// each trial one draw, a success when it is below the row's threshold.
void simulate_counts(const DataSet& data, const SuccessThresholds& thresholds, RandomSource& random,
                     std::span<std::int32_t> counts);

// The draws one simulation takes: one per trial, none for a row whose total
// is zero or less.
std::uint64_t draws_per_simulation(const DataSet& data);

}  // namespace raffle
