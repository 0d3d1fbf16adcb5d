// The one body of the count simulation, written over a lane type L: each
// instruction set's file defines its lane type and includes this body.
//
// The draws of a simulation are consecutive states of the generator
//     s <- a s + c  (mod 2^32),  draw = (s >> 16) & 0x7fff,
// taken row by row and trial by trial; a trial succeeds when its draw is below
// the row's threshold. L holds WIDTH consecutive states at once: lane j holds
// the state of the draw j places ahead. Moving all lanes on by k draws is the
// affine map s -> a^k s + c_k, the same in every lane, so a row's trials are
// counted WIDTH at a time and its last few with a shorter count; the next row
// starts where the last one stopped. Every draw is the one the plain loop
// takes; the caller moves its source on by the draws taken.
//
// L provides:
//   U                        WIDTH unsigned 32-bit states
//   WIDTH
//   states_after(s)          the states after 1 .. WIDTH steps from s
//   advance(states, k)       each state moved on by k steps, 1 <= k <= WIDTH
//   count_below(states, threshold, k)
//                            how many of the first k lanes' draws are below
//                            the threshold
//
// Each set's file returns its kernel (simulate/count_simulation_kernels.h)
// as make_count_simulation<L>(name).
// Everything here but those functions' declarations has internal linkage: a
// file compiled for a wider instruction set keeps its own copy, which no
// other caller can reach.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulate/count_simulation_kernels.h"
#include "simulate/random_source.h"

namespace raffle {

namespace {

namespace simulation_kernel {

// The generator's map taken k times: s -> multiplier[k] s + increment[k].
struct Jumps {
    std::uint32_t multiplier[17];
    std::uint32_t increment[17];
};

constexpr Jumps make_jumps() {
    Jumps jumps{};
    jumps.multiplier[0] = 1u;
    jumps.increment[0] = 0u;
    for (int k = 1; k <= 16; ++k) {
        jumps.multiplier[k] = jumps.multiplier[k - 1] * RANDOM_MULTIPLIER;
        jumps.increment[k] = jumps.increment[k - 1] * RANDOM_MULTIPLIER + RANDOM_INCREMENT;
    }
    return jumps;
}

inline constexpr Jumps JUMPS = make_jumps();

// Draws the first count of each row, from the generator's state `state`
// before the first draw. Returns the number of draws taken.
template <class L>
std::uint64_t simulate(const std::int32_t* totals, const std::int32_t* thresholds, std::size_t rows,
                       std::uint32_t state, std::int32_t* counts) {
    typename L::U states = L::states_after(state);
    std::uint64_t taken = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        std::int32_t remaining = totals[row];
        std::int32_t successes = 0;
        while (remaining >= L::WIDTH) {
            successes += L::count_below(states, thresholds[row], L::WIDTH);
            states = L::advance(states, L::WIDTH);
            remaining -= L::WIDTH;
        }
        if (remaining > 0) {
            successes += L::count_below(states, thresholds[row], remaining);
            states = L::advance(states, remaining);
        }
        if (totals[row] > 0) taken += static_cast<std::uint64_t>(totals[row]);
        counts[row] = successes;
    }
    return taken;
}

template <class L>
CountSimulationKernel make_count_simulation(const char* name) {
    return {name, &simulate<L>};
}

}  // namespace simulation_kernel

}  // namespace
}  // namespace raffle
