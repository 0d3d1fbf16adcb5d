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

// An affine map s -> multiplier s + increment modulo 2^32 of the state: one
// draw's step, or a power of it.
struct RandomJump {
    std::uint32_t multiplier = 1u;
    std::uint32_t increment = 0u;
};

// `step` applied `times` times, formed by repeated squaring.
RandomJump repeated_jump(RandomJump step, std::uint64_t times);

// The jump of `steps` draws.
inline RandomJump random_jump(std::uint64_t steps) {
    return repeated_jump({RANDOM_MULTIPLIER, RANDOM_INCREMENT}, steps);
}

inline void apply_jump(RandomSource& source, RandomJump jump) {
    source.state = source.state * jump.multiplier + jump.increment;
}

// Moves the state on by `steps` draws at once, as if that many draws had been
// taken. Lets independent parts of a run start where their draws begin.
inline void advance_random(RandomSource& source, std::uint64_t steps) { apply_jump(source, random_jump(steps)); }

}  // namespace raffle
