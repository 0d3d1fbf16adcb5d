// Whether a standard stream goes to a terminal (a console window on Windows),
// rather than to a file or a pipe: text written there is what a person sees;
// how many columns that terminal shows, so that a line rewritten in place
// can stay within one screen line; and whether two streams go into one file,
// where the text of one follows the text of the other.
#pragma once

#include <cstdio>

namespace raffle {

bool is_terminal(std::FILE* stream);

// The columns of the terminal the stream goes to (on Windows, of the console
// window), or 0 when it is no terminal or does not tell its size.
int terminal_columns(std::FILE* stream);

// Whether both streams write into the same file, pipe or terminal (as with
// `>log 2>&1`, or `2>&1 |`): on POSIX, the same device and inode; on
// Windows, the same volume and file id, where the file system tells them
// (where it does not, as it may for a pipe, the two count as different).
bool same_file(std::FILE* first, std::FILE* second);

}  // namespace raffle
