/*
 * Answers from the file descriptors under C streams whether a stream is a terminal, how many
 * columns it has and whether two streams are one file; a failed system call gives false or 0.
 */
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace raffle {

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

int terminal_columns(std::FILE* stream) {
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;  // 0 where the terminal was given no size
}

bool same_file(std::FILE* first, std::FILE* second) {
    struct stat one {};
    struct stat other {};
    if (fstat(fileno(first), &one) != 0 || fstat(fileno(second), &other) != 0) return false;
    // An inode number is unique only within its device, so both must match.
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

}  // namespace raffle
