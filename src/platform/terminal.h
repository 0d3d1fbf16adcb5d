// Whether a standard stream goes to a terminal (a console window on Windows),
// rather than to a file or a pipe: text written there is what a person sees.
#pragma once

#include <cstdio>

namespace raffle {

bool is_terminal(std::FILE* stream);

}  // namespace raffle
