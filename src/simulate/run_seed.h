// The seed of a run's random numbers, a type of its own so that it is never
// taken for a generator's state or for another number of the run. Every
// replicate's draws follow from it and the replicate's place alone
// (simulate/null_draws.h): the classic source's one sequence starts at the
// state it sets, and the precise source's streams take it as the first word
// of their key. It is chosen once for a run (given, or taken from the clock:
// run/clock_seed.h) and read from then on.
#pragma once

#include <cstdint>

namespace raffle {

struct RunSeed {
    std::uint32_t value = 0;

    friend bool operator==(RunSeed, RunSeed) = default;
};

}  // namespace raffle
