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
// replicate loop computes that threshold once per row and null hypothesis
// and then tests each draw against it; the result is the same, draw for draw,
// as the test of u against p.
#pragma once

#include "data/raffle_data.h"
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

// Draws the first counts of rows 0 .. N-1 into simulated, testing u against p
// trial by trial.
void simulate_counts(float r, float t, const CountArray& n, CountArray& simulated,
                     const RaffleData& data, RandomSource& random);

// Per row, the number of draws 0..32767 that succeed under (r, t).
using SuccessThresholds = std::array<std::int32_t, MAX_ROWS>;
void compute_success_thresholds(float r, float t, const RaffleData& data,
                                SuccessThresholds& thresholds);

// The same draws as simulate_counts, each tested against its row's threshold.
void simulate_counts_with_thresholds(const SuccessThresholds& thresholds, const CountArray& n,
                                     CountArray& simulated, const RaffleData& data,
                                     RandomSource& random);

}  // namespace raffle
