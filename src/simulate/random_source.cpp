#include "simulate/random_source.h"

#include <ctime>

namespace raffle {

void seed_random(RandomSource& source, std::uint32_t seed) { source.state = seed; }

std::uint32_t clock_seed() {
    const std::time_t now = std::time(nullptr);  // -1 when the clock cannot tell
    return static_cast<std::uint32_t>(static_cast<long long>(now));
}

}  // namespace raffle
