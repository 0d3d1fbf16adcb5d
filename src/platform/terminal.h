// Whether a standard stream goes to a terminal (a console window on Windows),
// rather than to a file or a pipe: text written there is what a person sees;
// and how many columns that terminal shows, so that a line rewritten in place
// can stay within one screen line.
#pragma once

#include <cstdio>

namespace raffle {

bool is_terminal(std::FILE* stream);

// The columns of the terminal the stream goes to (on Windows, of the console
// window), or 0 when it is no terminal or does not tell its size.
int terminal_columns(std::FILE* stream);

}  // namespace raffle
