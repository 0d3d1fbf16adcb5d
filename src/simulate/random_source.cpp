#include "simulate/random_source.h"


namespace raffle {

void seed_random(RandomSource& source, std::uint32_t seed) { source.state = seed; }

void advance_random(RandomSource& source, std::uint64_t steps) {
    // The map applied `steps` times, built from the powers map^(2^j).
    std::uint32_t total_multiplier = 1u;
    std::uint32_t total_increment = 0u;
    std::uint32_t power_multiplier = RANDOM_MULTIPLIER;
    std::uint32_t power_increment = RANDOM_INCREMENT;
    for (; steps != 0; steps >>= 1) {
        if ((steps & 1u) != 0) {
            total_multiplier = total_multiplier * power_multiplier;
            total_increment = total_increment * power_multiplier + power_increment;
        }
        power_increment = power_increment * power_multiplier + power_increment;
        power_multiplier = power_multiplier * power_multiplier;
    }
    source.state = source.state * total_multiplier + total_increment;
}

}  // namespace raffle
