// The seed of a run: the calendar time in whole seconds since 1970-01-01
// 00:00:00 UTC, low 32 bits; a clock that cannot tell gives all bits set.
#pragma once

#include <cstdint>

namespace raffle {

std::uint32_t clock_seed();

}  // namespace raffle
