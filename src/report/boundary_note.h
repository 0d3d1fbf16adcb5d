// The note that tells a run's user that the observed counts' maximum lies at
// a boundary of t, t = 0 or t = +infinity (estimate/fit_boundary.h), and how
// many replicates each test of t counted as ties with it
// (inference/tail_tests.h): a statement of fact, since the p-values printed
// are then counted by the replicates' classes and are sound.
#pragma once

#include <optional>
#include <string>

#include "inference/tail_tests.h"

namespace raffle {

// The note's words without "note: " or a line end; none for an interior
// observation.
std::optional<std::string> boundary_note(const TailTests& tests);

}  // namespace raffle
