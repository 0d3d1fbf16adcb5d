// Starting raffletest on a pseudo-terminal or without a terminal, feeding it
// keys, and collecting its output and exit status under a safety timeout.
#ifndef _WIN32

#include "support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace raffle::testing {

namespace {

constexpr int POLL_MILLISECONDS = 20;

[[noreturn]] void fail_setup(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The argument vector is built before the fork: the child may only make
// async-signal-safe calls until it has exec'd.
struct ProgramCall {
    std::vector<std::string> words;
    std::vector<char*> argv;
    std::string directory;
    int standard_output = -1;  // put in place of the usual standard output when open
    bool (*before_program)() = nullptr;
};

// Where standard output goes instead, open in the parent for the whole run.
class StandardOutputTarget {
public:
    explicit StandardOutputTarget(StandardOutput target) {
        switch (target) {
            case StandardOutput::collected: break;
            case StandardOutput::full_device:
                descriptor_ = open("/dev/full", O_WRONLY | O_CLOEXEC);
                if (descriptor_ < 0) fail_setup("open /dev/full");
                break;
            case StandardOutput::closed_pipe: {
                int ends[2];
                if (pipe(ends) != 0) fail_setup("pipe");
                close(ends[0]);
                descriptor_ = ends[1];
                fcntl(descriptor_, F_SETFD, FD_CLOEXEC);
                break;
            }
        }
    }
    ~StandardOutputTarget() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    StandardOutputTarget(const StandardOutputTarget&) = delete;
    StandardOutputTarget& operator=(const StandardOutputTarget&) = delete;

    int descriptor() const { return descriptor_; }

private:
    int descriptor_ = -1;
};

ProgramCall make_call(const RunOptions& options) {
    ProgramCall call;
    call.words.push_back(RAFFLETEST_EXECUTABLE);
    call.words.insert(call.words.end(), options.arguments.begin(), options.arguments.end());
    for (std::string& word : call.words) call.argv.push_back(word.data());
    call.argv.push_back(nullptr);
    call.directory = options.directory.string();
    call.before_program = options.before_program;
    return call;
}

[[noreturn]] void exec_in_directory(const ProgramCall& call) {
    if (call.standard_output >= 0 && dup2(call.standard_output, STDOUT_FILENO) < 0) _exit(125);
    if (chdir(call.directory.c_str()) != 0) _exit(126);
    if (call.before_program != nullptr && !call.before_program()) _exit(124);
    execve(call.argv[0], call.argv.data(), environ);
    _exit(127);
}

void record_end(int status, RunResult& result) {
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.end_signal = WTERMSIG(status);
}

// Reads what is there into output. False once the other side is closed for
// good (end of file, or EIO from a terminal whose last user has gone).
bool read_available(int source, std::string& output) {
    char buffer[4096];
    const ssize_t count = read(source, buffer, sizeof buffer);
    if (count > 0) {
        output.append(buffer, static_cast<std::size_t>(count));
        return true;
    }
    return count < 0 && (errno == EINTR || errno == EAGAIN);
}

// Follows the program's output until it closes it, typing the keys on the way
// when the terminal is given. Kills the program at the deadline.
void follow_output(int source, pid_t child, const RunOptions& options, int terminal, RunResult& result) {
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    bool keys_pending = terminal >= 0 && !options.keys.empty();
    bool output_open = true;
    while (output_open) {
        if (!result.timed_out && std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            result.timed_out = true;
        }
        pollfd waiting{source, POLLIN, 0};
        const int ready = poll(&waiting, 1, POLL_MILLISECONDS);
        if (ready > 0) output_open = read_available(source, result.output);
        if (keys_pending && result.output.find(options.keys_after_output) != std::string::npos) {
            termios mode;
            const bool waits_for_key = tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
            if (waits_for_key) {
                // Keys that cannot be typed leave the program waiting, and the
                // timeout then shows it.
                result.keys_typed = write(terminal, options.keys.data(), options.keys.size()) ==
                                    static_cast<ssize_t>(options.keys.size());
                keys_pending = false;
            }
        }
    }
}

std::thread start_alongside(const RunOptions& options, pid_t child) {
    if (!options.alongside) return {};
    return std::thread(options.alongside, static_cast<int>(child));
}

RunResult run_on_terminal(const RunOptions& options, const ProgramCall& call) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(options.terminal_columns);
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) fail_setup("openpty");
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(125);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        close(master);
        if (slave > STDERR_FILENO) close(slave);
        exec_in_directory(call);
    }
    close(slave);  // the program's end must close the terminal's last user
    if (child < 0) {
        close(master);
        fail_setup("fork");
    }
    RunResult result;
    std::thread alongside = start_alongside(options, child);
    follow_output(master, child, options, master, result);
    if (alongside.joinable()) alongside.join();
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    record_end(status, result);
    return result;
}

RunResult run_without_terminal(const RunOptions& options, const ProgramCall& call) {
    int output_pipe[2];
    if (pipe(output_pipe) != 0) fail_setup("pipe");
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int nothing =
            open(options.standard_input.empty() ? "/dev/null" : options.standard_input.c_str(), O_RDONLY);
        if (nothing < 0) _exit(125);
        dup2(nothing, STDIN_FILENO);
        dup2(output_pipe[1], STDOUT_FILENO);
        dup2(output_pipe[1], STDERR_FILENO);
        if (nothing > STDERR_FILENO) close(nothing);
        close(output_pipe[0]);
        close(output_pipe[1]);
        exec_in_directory(call);
    }
    close(output_pipe[1]);
    if (child < 0) {
        close(output_pipe[0]);
        fail_setup("fork");
    }
    RunResult result;
    std::thread alongside = start_alongside(options, child);
    follow_output(output_pipe[0], child, options, -1, result);
    if (alongside.joinable()) alongside.join();
    close(output_pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    record_end(status, result);
    return result;
}

}  // namespace

RunResult run_raffletest(const RunOptions& options) {
    const StandardOutputTarget standard_output(options.standard_output);
    ProgramCall call = make_call(options);
    call.standard_output = standard_output.descriptor();
    return options.on_terminal ? run_on_terminal(options, call) : run_without_terminal(options, call);
}

}  // namespace raffle::testing

#endif  // _WIN32
