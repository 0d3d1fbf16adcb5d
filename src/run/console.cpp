// The system console: results on standard output, warnings on standard error,
// and the key read from the terminal. A write to standard output that does not
// get through (a full disk, a closed pipe) is noted for the exit status and
// reported once on standard error; the run itself goes on.
#include "run/console.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/key_read.h"

namespace raffle {

void SystemConsole::write(std::string_view text) {
    errno = 0;
    bool reached = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    int error = errno;
    if (std::fflush(stdout) != 0 && reached) {
        reached = false;
        error = errno;
    }
    if (reached || output_failed_) return;
    output_failed_ = true;
    // Standard error may be gone as well; there is nowhere further to report.
    write_warning("Cannot write to standard output: " +
                  std::generic_category().message(error != 0 ? error : EIO) + "\n");
}

void SystemConsole::write_warning(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

int SystemConsole::read_key() { return read_console_key(); }

}  // namespace raffle
