// The system console: results on standard output, warnings on standard error,
// and the key read from the terminal. A write to standard output that does not
// get through (a full disk, a closed pipe) is noted for the exit status and
// reported once on standard error; the run itself goes on.
#include "run/console.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/key_read.h"
#include "platform/terminal.h"

namespace raffle {

SystemConsole::SystemConsole(bool text_on_standard_error)
    : text_stream_(text_on_standard_error ? stderr : stdout), streams_share_file_(same_file(stdout, stderr)) {}

bool SystemConsole::put(std::FILE* stream, std::string_view text) {
    if (progress_width_ > 0 && is_terminal(stream)) end_progress();
    errno = 0;
    bool reached = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    int error = errno;
    if (std::fflush(stream) != 0 && reached) {
        reached = false;
        error = errno;
    }
    if (!text.empty() && is_terminal(stream)) {
        screen_stream_ = stream;
        screen_line_open_ = text.back() != '\n';
    }
    if (!text.empty() && (stream == stderr || streams_share_file_)) error_file_line_open_ = text.back() != '\n';
    if (!reached && stream == stdout) note_failure(error);
    return reached;
}

void SystemConsole::note_failure(int error) {
    if (output_failed_) return;
    output_failed_ = true;
    // Standard error may be gone as well; there is nowhere further to report.
    write_warning("Cannot write to standard output: " + std::generic_category().message(error != 0 ? error : EIO) +
                  "\n");
}

void SystemConsole::write(std::string_view text) { put(text_stream_, text); }

void SystemConsole::write_warning(std::string_view line) {
    // The results' last line has no line end; a warning starts a line of its
    // own on a terminal, and in a file or pipe that holds the results too.
    if (is_terminal(stderr) ? screen_line_open_ : error_file_line_open_) put(stderr, "\n");
    put(stderr, line);
}

void SystemConsole::write_document(std::string_view text) { put(stdout, text); }

int SystemConsole::progress_columns() const { return is_terminal(stderr) ? terminal_columns(stderr) : 0; }

namespace {

// Of `width` characters written after a carriage return, those that stay
// within one screen line of a terminal of `columns` (0: not known).
std::size_t within_one_line(std::size_t width, int columns) {
    return columns > 0 ? std::min(width, static_cast<std::size_t>(columns - 1)) : width;
}

}  // namespace

void SystemConsole::show_progress(std::string_view line) {
    if (!is_terminal(stderr)) return;
    std::string shown = "\r";
    shown.append(line);
    const std::size_t covered = within_one_line(progress_width_, terminal_columns(stderr));
    if (line.size() < covered) shown.append(covered - line.size(), ' ');
    // A progress line that does not get through is no failure of the run.
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fflush(stderr);
    progress_width_ = std::max<std::size_t>(1, line.size());
}

void SystemConsole::end_progress() {
    if (progress_width_ == 0) return;
    std::string blank(within_one_line(progress_width_, terminal_columns(stderr)) + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    progress_width_ = 0;
    std::fwrite(blank.data(), 1, blank.size(), stderr);
    std::fflush(stderr);
}

int SystemConsole::read_key() {
    const ConsoleKey key = read_console_key();
    if (key.read && screen_line_open_ && screen_stream_ != nullptr) {
        std::fputc('\n', screen_stream_);
        std::fflush(screen_stream_);
        screen_line_open_ = false;
    }
    return key.code;
}

}  // namespace raffle
