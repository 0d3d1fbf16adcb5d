#include "run/console.h"

#include <cstdio>

#include "run/key_read.h"

namespace raffle {

void SystemConsole::write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void SystemConsole::write_warning(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

int SystemConsole::read_key() { return read_console_key(); }

}  // namespace raffle
