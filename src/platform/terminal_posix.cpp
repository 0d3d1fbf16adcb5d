/*
 * Asks about the descriptor beneath the stream; isatty gives 1 for a terminal.
 */
#include <unistd.h>

#include "platform/terminal.h"

namespace raffle {

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

}  // namespace raffle
