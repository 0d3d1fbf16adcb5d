// The console key read on a real pseudo-terminal: a child process makes the
// terminal its controlling terminal and waits for a key, the test types bytes
// on the terminal's other side as a user's keyboard would, and the child
// reports the code it got, whether the terminal's mode came back and whether
// any input was left over for the next reader (the shell). Stopping and
// continuing the wait is tried on the real program under a small job-control
// shell.
#ifndef _WIN32

#include "platform/key_read.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "data/data_parser.h"
#include "data/echo.h"
#include "run/data_files.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

// Only guards against a hang: a broken key read fails the test instead of
// blocking the suite.
constexpr auto SAFETY_TIMEOUT = std::chrono::seconds(30);

bool same_mode(const termios& left, const termios& right) {
    return left.c_iflag == right.c_iflag && left.c_oflag == right.c_oflag && left.c_cflag == right.c_cflag &&
           left.c_lflag == right.c_lflag && std::memcmp(left.c_cc, right.c_cc, sizeof left.c_cc) == 0;
}

// A cooked mode with every input translation on that would change a key's
// code if the key read left it on: each row of the key table below then fails
// for its own flag.
termios translating_mode(int terminal) {
    termios mode;
    tcgetattr(terminal, &mode);
    mode.c_iflag |= ICRNL | INLCR | IGNCR | ISTRIP | IXON;
    mode.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    return mode;
}

struct PseudoTerminal {
    int master = -1;
    int slave = -1;
    termios initial_mode{};

    PseudoTerminal() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        initial_mode = translating_mode(slave);
        tcsetattr(slave, TCSANOW, &initial_mode);
    }
    ~PseudoTerminal() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
};

// What the child saw, sent back whole through a pipe.
struct ChildReport {
    int key = -1;
    bool key_read = false;
    bool mode_restored = false;
    int leftover_bytes = -1;
};

// Input still queued on the terminal: switching to non-canonical reading makes
// even an unfinished line readable.
int count_leftover_bytes(int terminal) {
    termios peek;
    if (tcgetattr(terminal, &peek) != 0) return -1;
    peek.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    peek.c_cc[VMIN] = 0;
    peek.c_cc[VTIME] = 0;
    if (tcsetattr(terminal, TCSANOW, &peek) != 0) return -1;
    char buffer[64];
    const ssize_t count = read(terminal, buffer, sizeof buffer);
    return count < 0 ? -1 : static_cast<int>(count);
}

enum class Console { Controlling, None };

struct KeyReadChild {
    pid_t pid = -1;
    int report = -1;  // read end of the report pipe
};

// Forks a child in a session of its own that waits for a key. With
// Console::Controlling the pseudo-terminal is its controlling terminal;
// prepare, when given, runs in the child just before the key read.
KeyReadChild start_key_read(PseudoTerminal& terminal, Console console, void (*prepare)() = nullptr) {
    int report_pipe[2];
    if (pipe(report_pipe) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(report_pipe[0]);
        close(terminal.master);  // else closing it in the parent would not hang up the terminal
        setsid();
        if (console == Console::Controlling && ioctl(terminal.slave, TIOCSCTTY, 0) != 0) _exit(2);
        if (prepare != nullptr) prepare();
        ChildReport report;
        const ConsoleKey key = read_console_key();
        report.key = key.code;
        report.key_read = key.read;
        termios after;
        report.mode_restored = tcgetattr(terminal.slave, &after) == 0 && same_mode(after, terminal.initial_mode);
        report.leftover_bytes = count_leftover_bytes(terminal.slave);
        const ssize_t written = write(report_pipe[1], &report, sizeof report);
        _exit(written == static_cast<ssize_t>(sizeof report) ? 0 : 3);
    }
    close(report_pipe[1]);
    if (pid < 0) {
        close(report_pipe[0]);
        return {};
    }
    return {pid, report_pipe[0]};
}

// The key read has switched the terminal to its raw mode: from here on typed
// bytes reach it and are not discarded as type-ahead.
bool wait_for_key_wait(const PseudoTerminal& terminal) {
    const auto deadline = std::chrono::steady_clock::now() + SAFETY_TIMEOUT;
    while (std::chrono::steady_clock::now() < deadline) {
        termios mode;
        if (tcgetattr(terminal.slave, &mode) == 0 && (mode.c_lflag & ICANON) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void type(const PseudoTerminal& terminal, const std::string& bytes) {
    ASSERT_EQ(write(terminal.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Waits for the child's report and its end; kills it when neither comes.
std::optional<ChildReport> collect_report(KeyReadChild& child) {
    std::optional<ChildReport> result;
    pollfd waiting{child.report, POLLIN, 0};
    const int timeout_ms = static_cast<int>(std::chrono::milliseconds(SAFETY_TIMEOUT).count());
    if (poll(&waiting, 1, timeout_ms) == 1) {
        ChildReport report;
        if (read(child.report, &report, sizeof report) == static_cast<ssize_t>(sizeof report)) {
            result = report;
        }
    } else {
        kill(child.pid, SIGKILL);
    }
    close(child.report);
    int status = 0;
    waitpid(child.pid, &status, 0);
    return result;
}

std::string describe_bytes(const std::string& bytes) {
    std::string text;
    const char* digits = "0123456789abcdef";
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text += "\\x";
        text += digits[value >> 4];
        text += digits[value & 0xF];
    }
    return text;
}

struct KeyCase {
    const char* name;
    std::string bytes;
    int expected_code;
};

void PrintTo(const KeyCase& key, std::ostream* out) { *out << key.name << " (" << describe_bytes(key.bytes) << ")"; }

class KeyReadOnTerminal : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyReadOnTerminal, GivesTheKeysCodeRestoresTheModeAndLeavesNoInput) {
    const KeyCase& key = GetParam();
    PseudoTerminal terminal;
    ASSERT_GE(terminal.master, 0);
    KeyReadChild child = start_key_read(terminal, Console::Controlling);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(wait_for_key_wait(terminal));
    type(terminal, key.bytes);
    const std::optional<ChildReport> report = collect_report(child);
    ASSERT_TRUE(report.has_value()) << "no report for " << describe_bytes(key.bytes);
    EXPECT_EQ(report->key, key.expected_code) << describe_bytes(key.bytes);
    EXPECT_TRUE(report->key_read) << describe_bytes(key.bytes);
    EXPECT_TRUE(report->mode_restored);
    EXPECT_EQ(report->leftover_bytes, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyReadOnTerminal,
    ::testing::Values(KeyCase{"q", "q", 113}, KeyCase{"Enter", "\r", 13}, KeyCase{"CtrlJ", "\n", 10},
                      KeyCase{"CtrlC", "\x03", 3}, KeyCase{"CtrlS", "\x13", 19}, KeyCase{"LoneEsc", "\x1b", 27},
                      KeyCase{"CursorUp", "\x1b[A", KEY_WITHOUT_CODE}, KeyCase{"F5", "\x1b[15~", KEY_WITHOUT_CODE},
                      KeyCase{"F1ApplicationMode", "\x1bOP", KEY_WITHOUT_CODE},
                      KeyCase{"AltX", "\x1bx", KEY_WITHOUT_CODE}, KeyCase{"EAcuteUtf8", "\xc3\xa9", 233},
                      KeyCase{"EuroUtf8", "\xe2\x82\xac", KEY_WITHOUT_CODE}, KeyCase{"EAcuteLatin1", "\xe9", 233},
                      KeyCase{"TwoKeysAtOnce", "ab", 'a'}),
    [](const ::testing::TestParamInfo<KeyCase>& key) { return std::string(key.param.name); });

TEST(KeyRead, WaitSwitchesOffEchoLineEditingSignalKeysAndTranslationsButNotOutput) {
    PseudoTerminal terminal;
    ASSERT_GE(terminal.master, 0);
    KeyReadChild child = start_key_read(terminal, Console::Controlling);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(wait_for_key_wait(terminal));
    termios during;
    ASSERT_EQ(tcgetattr(terminal.slave, &during), 0);
    type(terminal, "q");
    ASSERT_TRUE(collect_report(child).has_value());

    EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | PARMRK), 0u);
    EXPECT_EQ(during.c_oflag, terminal.initial_mode.c_oflag);
    EXPECT_EQ(during.c_cflag, terminal.initial_mode.c_cflag);
}

class KeyReadEndedBySignal : public ::testing::TestWithParam<int> {};

// The child dies during the wait; the shell that gets the terminal back must
// find it in the mode it had.
TEST_P(KeyReadEndedBySignal, RestoresTheModeAndDiesOfTheSignal) {
    const int signal_number = GetParam();
    PseudoTerminal terminal;
    ASSERT_GE(terminal.master, 0);
    KeyReadChild child = start_key_read(terminal, Console::Controlling, [] {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would dump core
    });
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(wait_for_key_wait(terminal));
    ASSERT_EQ(kill(child.pid, signal_number), 0);

    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    close(child.report);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    termios after;
    ASSERT_EQ(tcgetattr(terminal.slave, &after), 0);
    EXPECT_TRUE(same_mode(after, terminal.initial_mode));
}

INSTANTIATE_TEST_SUITE_P(Signals, KeyReadEndedBySignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& signal_case) {
                             switch (signal_case.param) {
                                 case SIGTERM: return std::string("Term");
                                 case SIGHUP: return std::string("Hup");
                                 case SIGINT: return std::string("Int");
                                 default: return std::string("Quit");
                             }
                         });

TEST(KeyRead, WithoutControllingTerminalFailsAtOnce) {
    PseudoTerminal terminal;  // present but not the child's terminal
    ASSERT_GE(terminal.master, 0);
    KeyReadChild child = start_key_read(terminal, Console::None);
    ASSERT_GT(child.pid, 0);
    const std::optional<ChildReport> report = collect_report(child);
    ASSERT_TRUE(report.has_value()) << "the key read waited without a terminal";
    EXPECT_EQ(report->key, KEY_READ_FAILED);
    EXPECT_FALSE(report->key_read);
}

// A hangup ends the wait with a failed read instead of a retry loop; the
// hangup signal itself is ignored by the child (as under nohup), and the key
// read must leave it ignored.
TEST(KeyRead, HangupOfTheTerminalFailsTheReadWhenHangupSignalIsIgnored) {
    PseudoTerminal terminal;
    ASSERT_GE(terminal.master, 0);
    KeyReadChild child = start_key_read(terminal, Console::Controlling, [] { signal(SIGHUP, SIG_IGN); });
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(wait_for_key_wait(terminal));
    close(terminal.master);
    terminal.master = -1;
    const std::optional<ChildReport> report = collect_report(child);
    ASSERT_TRUE(report.has_value()) << "the key read did not return after a hangup";
    EXPECT_EQ(report->key, KEY_READ_FAILED);
    EXPECT_FALSE(report->key_read);
}

void note_interruption(int) {}

// A signal that the program handles itself interrupts the read; the wait goes
// on and the next key still counts.
TEST(KeyRead, InterruptionByAHandledSignalKeepsWaiting) {
    PseudoTerminal terminal;
    ASSERT_GE(terminal.master, 0);
    KeyReadChild child = start_key_read(terminal, Console::Controlling, [] {
        struct sigaction interrupting {};
        interrupting.sa_handler = note_interruption;
        sigemptyset(&interrupting.sa_mask);
        interrupting.sa_flags = 0;  // no SA_RESTART: the read returns EINTR
        sigaction(SIGUSR1, &interrupting, nullptr);
    });
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(wait_for_key_wait(terminal));
    ASSERT_EQ(kill(child.pid, SIGUSR1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // lets the signal land first
    type(terminal, "q");
    const std::optional<ChildReport> report = collect_report(child);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->key, 'q');
    EXPECT_TRUE(report->mode_restored);
}

// What the job-control shell below saw of its job, sent whole through a pipe.
struct JobEvent {
    enum Kind { started, stopped, ended } kind = ended;
    pid_t job = -1;  // started: the program's process, also its process group
    int status = 0;  // stopped, ended: the status from waitpid
};

// Forks a shell that makes the terminal its controlling terminal and runs
// raffletest as a job in a process group of its own in the foreground, as an
// interactive shell does. Unlike a session leader alone on its terminal, such
// a job really stops on SIGTSTP: its process group has a parent, the shell,
// outside it in the same session. The shell reports the job's start, each of
// its stops and its end; a job still there at the end of the test is killed.
class JobControlShell {
public:
    JobControlShell(PseudoTerminal& terminal, const std::filesystem::path& directory) {
        const std::string directory_name = directory.string();
        char* const argv[] = {const_cast<char*>(RAFFLETEST_EXECUTABLE), nullptr};
        int event_pipe[2];
        if (pipe(event_pipe) != 0) return;
        shell_ = fork();
        if (shell_ == 0) {
            close(event_pipe[0]);
            close(terminal.master);
            setsid();
            if (ioctl(terminal.slave, TIOCSCTTY, 0) != 0) _exit(2);
            const pid_t job = fork();
            if (job == 0) {
                close(event_pipe[1]);
                setpgid(0, 0);
                // Taking the foreground from the background would stop the job.
                sigset_t output_stop;
                sigemptyset(&output_stop);
                sigaddset(&output_stop, SIGTTOU);
                sigprocmask(SIG_BLOCK, &output_stop, nullptr);
                tcsetpgrp(terminal.slave, getpid());
                sigprocmask(SIG_UNBLOCK, &output_stop, nullptr);
                dup2(terminal.slave, STDIN_FILENO);
                dup2(terminal.slave, STDOUT_FILENO);
                dup2(terminal.slave, STDERR_FILENO);
                if (terminal.slave > STDERR_FILENO) close(terminal.slave);
                if (chdir(directory_name.c_str()) != 0) _exit(126);
                execv(argv[0], argv);
                _exit(127);
            }
            if (job < 0) _exit(3);
            setpgid(job, job);
            report(event_pipe[1], {JobEvent::started, job, 0});
            for (;;) {
                int status = 0;
                if (waitpid(job, &status, WUNTRACED) != job) _exit(5);
                const bool ended = !WIFSTOPPED(status);
                report(event_pipe[1], {ended ? JobEvent::ended : JobEvent::stopped, job, status});
                if (ended) _exit(0);
            }
        }
        close(event_pipe[1]);
        if (shell_ < 0) {
            close(event_pipe[0]);
            return;
        }
        events_ = event_pipe[0];
    }
    ~JobControlShell() {
        if (job_ > 0 && !job_ended_) kill(job_, SIGKILL);
        if (events_ >= 0) close(events_);
        if (shell_ > 0) {
            int status = 0;
            waitpid(shell_, &status, 0);
        }
    }
    JobControlShell(const JobControlShell&) = delete;
    JobControlShell& operator=(const JobControlShell&) = delete;

    bool started() const { return events_ >= 0; }

    // The next event, or none when the shell says nothing in time.
    std::optional<JobEvent> next_event() {
        pollfd waiting{events_, POLLIN, 0};
        const int timeout_ms = static_cast<int>(std::chrono::milliseconds(SAFETY_TIMEOUT).count());
        JobEvent event;
        if (poll(&waiting, 1, timeout_ms) != 1) return std::nullopt;
        if (read(events_, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) return std::nullopt;
        if (event.kind == JobEvent::started) job_ = event.job;
        if (event.kind == JobEvent::ended) job_ended_ = true;
        return event;
    }

private:
    static void report(int pipe_end, const JobEvent& event) {
        if (write(pipe_end, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) _exit(4);
    }

    pid_t shell_ = -1;
    int events_ = -1;
    pid_t job_ = -1;
    bool job_ended_ = false;
};

struct JobStop {
    const char* name;
    int signal_number;
};

void PrintTo(const JobStop& stop, std::ostream* out) { *out << stop.name; }

class KeyWaitStoppedAndContinued : public ::testing::TestWithParam<JobStop> {};

// The job is stopped during its key wait; the shell takes the terminal back
// in its own mode, as a shell does, and later continues the job. The wait must
// then take a single key again. On SIGTSTP the program also gives the
// terminal its mode back before it stops; SIGSTOP cannot be caught, so only
// the continue can show.
TEST_P(KeyWaitStoppedAndContinued, TakesUpTheKeyWaitModeAgain) {
    const int stop_signal = GetParam().signal_number;
    testing::TemporaryDirectory directory;
    testing::write_bytes(directory.path() / DATA_FILE_NAME, "1 1 0\n");  // no rows: the run is quick
    PseudoTerminal terminal;
    ASSERT_GE(terminal.master, 0);
    JobControlShell shell(terminal, directory.path());
    ASSERT_TRUE(shell.started());
    const std::optional<JobEvent> start = shell.next_event();
    ASSERT_TRUE(start.has_value() && start->kind == JobEvent::started);
    const pid_t job = start->job;

    ASSERT_TRUE(wait_for_key_wait(terminal));
    ASSERT_EQ(kill(job, stop_signal), 0);
    const std::optional<JobEvent> stop = shell.next_event();
    ASSERT_TRUE(stop.has_value() && stop->kind == JobEvent::stopped);
    EXPECT_EQ(WSTOPSIG(stop->status), stop_signal);
    termios while_stopped;
    ASSERT_EQ(tcgetattr(terminal.slave, &while_stopped), 0);
    if (stop_signal == SIGTSTP) {
        EXPECT_TRUE(same_mode(while_stopped, terminal.initial_mode)) << "stopped in the wait's mode";
    }

    ASSERT_EQ(tcsetattr(terminal.slave, TCSANOW, &terminal.initial_mode), 0);
    ASSERT_EQ(kill(job, SIGCONT), 0);
    ASSERT_TRUE(wait_for_key_wait(terminal)) << "the continued wait kept the shell's mode";
    termios continued;
    ASSERT_EQ(tcgetattr(terminal.slave, &continued), 0);
    EXPECT_EQ(continued.c_lflag & (ICANON | ECHO), 0u);

    type(terminal, "q");  // no Enter
    const std::optional<JobEvent> end = shell.next_event();
    ASSERT_TRUE(end.has_value() && end->kind == JobEvent::ended);
    ASSERT_TRUE(WIFEXITED(end->status)) << "status " << end->status;
    EXPECT_EQ(WEXITSTATUS(end->status), 113);
    termios after;
    ASSERT_EQ(tcgetattr(terminal.slave, &after), 0);
    EXPECT_TRUE(same_mode(after, terminal.initial_mode));
}

INSTANTIATE_TEST_SUITE_P(Stops, KeyWaitStoppedAndContinued,
                         ::testing::Values(JobStop{"Tstp", SIGTSTP}, JobStop{"Stop", SIGSTOP}),
                         [](const ::testing::TestParamInfo<JobStop>& stop) { return std::string(stop.param.name); });

}  // namespace
}  // namespace raffle

#endif  // _WIN32
