#include "analysis/exponent_format.h"

namespace raffle {

std::string format_exponent_three(double) { return {}; }

}  // namespace raffle
