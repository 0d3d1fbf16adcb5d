// One key press read from the console device itself, not from standard input.
//
// Codes returned:
//  - a key that yields a character with a code from 0 to 255: that code
//    (q gives 113, Enter 13, Esc 27, Ctrl+C 3);
//  - a key that yields no character, or a character above 255: KEY_WITHOUT_CODE;
//  - no console to read from, or a failed read: KEY_READ_FAILED, at once.
#pragma once

namespace raffle {

inline constexpr int KEY_WITHOUT_CODE = 0;
inline constexpr int KEY_READ_FAILED = 0;

int read_console_key();

}  // namespace raffle
