#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace raffle {

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

int terminal_columns(std::FILE* stream) {
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;  // 0 where the terminal was given no size
}

}  // namespace raffle
