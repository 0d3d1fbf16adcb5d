/*
 * _isatty gives some nonzero value for a character device, hence no test against 1.
 */
#include <io.h>

#include "platform/terminal.h"

namespace raffle {

bool is_terminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

}  // namespace raffle
