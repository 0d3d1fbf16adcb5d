// The words of a run's warnings (inference/run_warnings.h): the line for
// standard error, and the message alone for the JSON report and the summary.
// Numbers in a message are rounded to a few significant digits to stay
// readable; rows past the tenth are only counted.
#pragma once

#include <string>

#include "inference/run_warnings.h"

namespace raffle {

// The warning as one line for standard error: "warning: ", the message and
// the line end.
std::string warning_text(const RunWarning& warning);

// What the warning says, without the prefix and the line end.
std::string warning_message(const RunWarning& warning);

}  // namespace raffle
