// The run's only source of random numbers: a linear congruential generator on
// a 32-bit state,
//     state <- (state * 214013 + 2531011) mod 2^32,
// returning bits 16 to 30 of the new state, a whole number from 0 to 32767.
// Bit 31 and bits 0 to 15 never reach the output.
#pragma once

#include <cstdint>

namespace raffle {

inline constexpr std::uint32_t RANDOM_MULTIPLIER = 214013u;
inline constexpr std::uint32_t RANDOM_INCREMENT = 2531011u;
inline constexpr int RANDOM_DRAW_MAX = 32767;

struct RandomSource {
    std::uint32_t state = 1;  // the state before any seeding
};

void seed_random(RandomSource& source, std::uint32_t seed);

inline int random_draw(RandomSource& source) {
    source.state = source.state * RANDOM_MULTIPLIER + RANDOM_INCREMENT;
    return static_cast<int>((source.state >> 16) & 0x7fffu);
}

// Moves the state on by `steps` draws at once, as if that many draws had been
// taken: the step is the affine map s -> a s + c modulo 2^32, and its power is
// formed by repeated squaring. Lets independent parts of a run start where
// their draws begin.
void advance_random(RandomSource& source, std::uint64_t steps);

}  // namespace raffle
