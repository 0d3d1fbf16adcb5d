// The count simulation as its description reads: per row, p from the
// standard power function, then per trial one draw d, u = d / 32767.0000000001,
// a success unless u >= p. The reference for the program's threshold form.
#pragma once

#include <cstdint>
#include <span>

#include "data/data_set.h"
#include "simulate/random_source.h"

namespace raffle::testing {

void literal_simulate_counts(const DataSet& data, float r, float t, RandomSource& random,
                             std::span<std::int32_t> counts);

}  // namespace raffle::testing
