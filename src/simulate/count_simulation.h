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
// against p. The draws are consecutive states of the generator, so vector
// kernels take eight or sixteen of them at a time
// (simulate/count_simulation_kernel.h).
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

// The rows as one null hypothesis's simulation needs them: each row's total,
// and the number of draws 0..32767 that succeed under (r, t).
struct SimulationRows {
    std::vector<std::int32_t> totals;
    std::vector<std::int32_t> thresholds;
};
SimulationRows simulation_rows(const DataSet& data, float r, float t);

// Draws the first count of every row into counts (one entry per row): for
// each trial one draw, a success when it is below the row's threshold. Runs
// on the widest kernel the processor runs; every kernel takes the same draws.
void simulate_counts(const SimulationRows& rows, RandomSource& random, std::span<std::int32_t> counts);

// The kernels, for tests and benchmarks: each draws the counts from the state
// before the first draw and returns the number of draws taken.
using CountSimulation = std::uint64_t (*)(const std::int32_t* totals, const std::int32_t* thresholds,
                                          std::size_t rows, std::uint32_t state, std::int32_t* counts);
struct CountSimulationKernel {
    const char* name;
    CountSimulation simulate;
};
// Every kernel built for this processor, the scalar one first.
int available_count_simulations(CountSimulationKernel* kernels, int capacity);
std::uint64_t simulate_counts_scalar(const std::int32_t* totals, const std::int32_t* thresholds,
                                     std::size_t rows, std::uint32_t state, std::int32_t* counts);
std::uint64_t simulate_counts_avx2(const std::int32_t* totals, const std::int32_t* thresholds,
                                   std::size_t rows, std::uint32_t state, std::int32_t* counts);
std::uint64_t simulate_counts_avx512(const std::int32_t* totals, const std::int32_t* thresholds,
                                     std::size_t rows, std::uint32_t state, std::int32_t* counts);

// The draws one simulation takes: one per trial, none for a row whose total
// is zero or less.
std::uint64_t draws_per_simulation(const DataSet& data);

}  // namespace raffle
