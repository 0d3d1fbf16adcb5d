/*
 * Answers each key request at once with KEY_READ_FAILED, without waiting.
 */
#include "run/key_read.h"

namespace raffle {

int read_console_key() { return KEY_READ_FAILED; }

}  // namespace raffle
