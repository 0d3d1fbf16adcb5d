// Runs the real raffletest executable (RAFFLETEST_EXECUTABLE) as a separate
// process for end-to-end tests, and collects everything it wrote and how it
// ended.
//
// Two settings, as a user and as a batch job would run it:
//  - on a terminal: a fresh pseudo-terminal is the program's controlling
//    terminal and its standard input, output and error; keys can be typed on
//    it. Its output is what a screen would get: with the default output mode a
//    "\n" arrives as "\r\n".
//  - without a terminal: a new session with no controlling terminal, standard
//    input from /dev/null (or a file), standard output and error into one pipe.
//
// Standard output can instead go where no write gets through, to see how the
// program takes that.
//
// A safety timeout kills a program that does not end, so that a hanging test
// fails instead of blocking the suite. POSIX only.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace raffle::testing {

enum class StandardOutput {
    collected,    // with standard error, into RunResult::output
    full_device,  // /dev/full: every write fails with ENOSPC
    closed_pipe,  // a pipe nobody reads from: every write raises SIGPIPE, then fails with EPIPE
};

// Every field has a default, so designated initializers may name just the
// ones they set: run_raffletest({.directory = dir, .keys = "q"}).
struct RunOptions {
    std::filesystem::path directory{};  // the program's working directory
    bool on_terminal = true;
    int terminal_columns = 80;  // the width the terminal tells
    StandardOutput standard_output = StandardOutput::collected;
    // Typed on the terminal once the output contains keys_after_output (at once
    // when it is empty) and the program has put the terminal in its key-wait
    // mode (no canonical input), so that the keys are not dropped as type-ahead
    // (see key_read.h). Never typed if the program does not get that far.
    std::string keys{};
    std::string keys_after_output{};
    std::vector<std::string> arguments{};  // after the program name
    // Without a terminal: the file standard input reads, instead of /dev/null.
    std::filesystem::path standard_input{};
    // Called in the new process just before the program starts in it (to set a
    // resource limit, say); async-signal-safe calls only. Returning false ends
    // the process with status 124 instead.
    bool (*before_program)() = nullptr;
    // Run on a thread of its own while the program runs, given its process
    // id (to send it signals); it must end by itself. The program is reaped
    // only after it has returned.
    std::function<void(int process_id)> alongside{};
    std::chrono::seconds timeout{120};
};

struct RunResult {
    std::string output;       // standard output (unless sent elsewhere) and error, as written
    int exit_status = -1;     // when the program exited by itself, else -1
    int end_signal = 0;       // the signal that ended the program, else 0
    bool timed_out = false;   // killed by the safety timeout
    bool keys_typed = false;  // the program reached its key wait and got the keys
};

// Throws std::runtime_error when the process cannot be set up.
RunResult run_raffletest(const RunOptions& options);

}  // namespace raffle::testing
