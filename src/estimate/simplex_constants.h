// The fixed values of the downhill simplex search (estimate/search_lanes.h):
// its size, its evaluation limit, and the factors of its moves; the stopping
// rule's are in estimate/stopping_rule.h. Only constants live here, so that
// the lane kernels can include them.
#pragma once

namespace raffle {

inline constexpr int SIMPLEX_DIMENSION = 2;
inline constexpr int SIMPLEX_VERTICES = SIMPLEX_DIMENSION + 1;
inline constexpr long MAX_SEARCH_EVALUATIONS = 2500;

inline constexpr double REFLECTION_FACTOR = -1.0;
inline constexpr double EXPANSION_FACTOR = 2.0;
inline constexpr double CONTRACTION_FACTOR = 0.5;
inline constexpr double SHRINK_FACTOR = 0.5;

}  // namespace raffle
