// Text from outside the program (a field of the data file, an argument of
// the command line) quoted for a message of one readable line: the quote
// character and backslashes are escaped with a backslash, every byte that
// would not print as itself (control characters, escape sequences, bytes
// from 0x80 up) is written \xHH, and text longer than the limit is cut
// there, with its length after it:
//     "3.5"
//     "\x1B[2J"
//     "12345678901234567890123456789012345678901234..." (5000 characters)
// Text that is only the beginning of something longer says so instead:
//     "..." (more than 4096 characters)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace raffle {

// Longer text is cut short, so that a message stays one readable line.
inline constexpr std::size_t QUOTED_TEXT_LIMIT = 40;

struct Quoting {
    char quote = '"';
    std::size_t limit = QUOTED_TEXT_LIMIT;
    bool continues = false;  // the text is the beginning of something longer
};

std::string quoted_text(std::string_view text, Quoting quoting = {});

}  // namespace raffle
