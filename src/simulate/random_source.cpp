/*
 * Sets the generator's state and composes its affine step with itself, one loop pass per bit of
 * the jump's length.
 */
#include "simulate/random_source.h"

namespace raffle {

void seed_random(RandomSource& source, std::uint32_t seed) { source.state = seed; }

RandomJump repeated_jump(RandomJump step, std::uint64_t times) {
    // The map applied `times` times, built from the powers step^(2^j).
    RandomJump total;
    RandomJump power = step;
    for (; times != 0; times >>= 1) {
        if ((times & 1u) != 0) {
            total.multiplier = total.multiplier * power.multiplier;
            total.increment = total.increment * power.multiplier + power.increment;
        }
        // The increment comes first, as it needs the multiplier before squaring.
        power.increment = power.increment * power.multiplier + power.increment;
        power.multiplier = power.multiplier * power.multiplier;
    }
    return total;
}

}  // namespace raffle
