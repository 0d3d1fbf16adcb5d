#include "run/clock_seed.h"

#include <ctime>

namespace raffle {

std::uint32_t clock_seed() {
    const std::time_t now = std::time(nullptr);  // -1 when the clock cannot tell
    return static_cast<std::uint32_t>(static_cast<long long>(now));
}

}  // namespace raffle
