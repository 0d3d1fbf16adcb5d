// The replicates a run draws under each null hypothesis unless it is told
// otherwise (--replicates).
#pragma once

namespace raffle {

inline constexpr int REPLICATES = 100000;

}  // namespace raffle
