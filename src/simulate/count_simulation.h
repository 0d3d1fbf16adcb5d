// Drawing simulated first counts under given parameters (r, t) with the
// classic 15-bit source: every row keeps its total n and gets the number of
// successes in n trials, each succeeding with the row's probability
//     p = x^t / (x^t + r y^t),
// r and t used as passed, signs included. One draw d per trial, in row and
// trial order; the trial fails only when u = d / 32767.0000000001 >= p, so a
// NaN p makes every trial a success.
//
// p is formed directly wherever that form keeps its precision: both x^t and
// r y^t normal numbers and their sum finite. The powers are the program's own
// (estimate/deterministic_power.h): exact for t = 0, 1, 1/2 and whole t up
// to 64 wherever the power is a double, otherwise within about |t ln x| ulps, so that p has the same bits on every
// platform, where the C library's pow may differ in its last bit. The
// thresholds are those that pow gives on every case measured (5 million rows
// of data sets, fits and random values: bench/threshold_agreement.cpp). Where
// a power overflows or falls below the normal range (large quantities, a
// large |t|), the direct form gives NaN, 0 or a value with few bits, and p
// comes instead from the log form the likelihood uses,
//     p = 1 / (1 + e^-z),  z = t ln(x / y) - ln r,
// with the program's own exponential and logarithm; it depends on x / y alone,
// as the model does. Zero quantities, t = 0 and a negative r keep the direct
// form's values.
//
// Since u grows with d, the successful draws of a row are exactly those below
// a threshold: the number of draws d in 0..32767 whose trial succeeds. The
// threshold is found once per row and null hypothesis, and each draw is then
// tested against it; the result is the same, draw for draw, as the test of u
// against p. The draws are consecutive states of the generator, so vector
// kernels take eight or sixteen of them at a time
// (simulate/count_simulation_kernels.h); the widest the processor runs is
// chosen once (estimate/instruction_set.h).
#pragma once

#include <cstdint>
#include <span>
#include <stop_token>
#include <vector>

#include "data/data_set.h"
#include "simulate/random_source.h"

namespace raffle {

inline constexpr double DRAW_DIVISOR = 32767.0000000001;

// The success probability of a row under (r, t), signs as passed.
double success_probability(double x, double y, double r, double t);

// The log form alone: 1 / (1 + e^-z), without cancellation on either side.
double logistic(double z);

// The log-odds z = ln(p / (1 - p)) of a row's success probability under
// (|r|, |t|), as the likelihood takes them: t ln(x / y) - ln r for positive
// quantities; -ln r at t = 0, whatever the quantities; for a zero quantity at
// t > 0 the direct form's limits, -infinity (p = 0) for x = 0, +infinity
// (p = 1) for y = 0, and NaN where p has no value (both zero, or 0 / 0).
double success_log_odds(double x, double y, double r, double t);

// Whether a trial with draw d succeeds under probability p.
inline bool trial_succeeds(int draw, double p) {
    const double u = static_cast<double>(draw) / DRAW_DIVISOR;
    return !(u >= p);  // a NaN p fails the test and so succeeds
}

// The rows as one null hypothesis's simulation needs them: each row's total,
// and the number of draws 0..32767 that succeed under (r, t).
struct SimulationRows {
    std::vector<std::int32_t> totals;
    std::vector<std::int32_t> thresholds;
};
SimulationRows simulation_rows(const DataSet& data, double r, double t);

// Draws the first count of every row into counts (one entry per row): for
// each trial one draw, a success when it is below the row's threshold. Runs
// on the widest kernel the processor runs; every kernel takes the same draws.
void simulate_counts(const SimulationRows& rows, RandomSource& random, std::span<std::int32_t> counts);

// The trials one piece of simulate_counts_in_pieces draws at most between two
// looks at its stop request: few enough that a stop waits for a small part of
// a block, many enough that the looks cost nothing measurable (doc/blocks.md).
inline constexpr std::int32_t STOP_CHECK_TRIALS = std::int32_t{1} << 22;

// simulate_counts in pieces of at most piece_trials trials (consecutive whole
// rows, or a part of one longer row), looking at `stop` before each: the same
// draws and counts, false (the counts unfinished, the source moved on by some
// of the draws) when a stop was requested before the last piece. A row that
// one piece does not hold is counted in parts: its draws are consecutive and
// each is tested against the same threshold, so the parts' counts add up to
// the row's.
bool simulate_counts_in_pieces(const SimulationRows& rows, RandomSource& random, std::span<std::int32_t> counts,
                               const std::stop_token& stop, std::int32_t piece_trials = STOP_CHECK_TRIALS);

// The draws one simulation takes: one per trial, none for a row whose total
// is zero or less.
std::uint64_t draws_per_simulation(const DataSet& data);

}  // namespace raffle
