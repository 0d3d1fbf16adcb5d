// The raffletest executable run as a user runs it, on a terminal, and as a
// batch job runs it, without one: how it ends when the data file is missing,
// and that a completed run waits for one key whose code is the exit status, or
// ends at once with no console to read a key from.
//
// The data files here have no rows (N = 0): every fit is then trivial and a
// whole run, with all its replicates, takes almost no time.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "data/data_parser.h"
#include "data/data_set.h"
#include "data/echo.h"
#include "report/report.h"
#include "run/data_files.h"
#include "run/run_sequence.h"
#include "support/run_process.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using testing::run_raffletest;

// What a terminal with the default output mode shows for the text.
std::string as_on_terminal(const std::string& text) {
    std::string shown;
    for (char c : text) {
        if (c == '\n') shown += '\r';
        shown += c;
    }
    return shown;
}

void write_data_file(const fs::path& directory, const std::string& content) {
    testing::write_bytes(directory / DATA_FILE_NAME, content);
}

constexpr const char* NO_ROWS = "1 1 0\n";

TEST(ProgramEndToEnd, MissingDataFileShowsOnlyItsMessageAndEndsWithoutAKey) {
    testing::TemporaryDirectory directory;

    // No key is typed: a program that waited for one would be killed by the
    // timeout and the test would fail.
    const RunResult run = run_raffletest({.directory = directory.path()});

    DataSet data;
    const std::string message = load_data_set(directory.path(), data).message;
    EXPECT_NE(message.find(DATA_FILE_NAME), std::string::npos) << message;
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, as_on_terminal(message));
    EXPECT_FALSE(fs::exists(directory.path() / ECHO_FILE_NAME));
    EXPECT_FALSE(fs::exists(directory.path() / RESULTS_FILE_NAME));
}

// A data file whose first field never ends: the program must refuse it after
// a bounded read, not try to hold the whole field.
TEST(ProgramEndToEnd, EndlessFieldIsRefusedWithoutOutputFiles) {
    struct Case {
        const char* name;
        void (*make_data_file)(const fs::path& data_file);
    };
    const Case cases[] = {
        {"link to /dev/zero", [](const fs::path& data_file) { fs::create_symlink("/dev/zero", data_file); }},
        {"sparse file of 3 GB",
         [](const fs::path& data_file) {
             testing::write_bytes(data_file, "");
             fs::resize_file(data_file, 3ULL << 30);  // a hole: no disk space taken
         }},
    };
    std::string nul_bytes_shown;
    for (int i = 0; i < 40; ++i) nul_bytes_shown += "\\x00";
    const std::string message = std::string(DATA_FILE_NAME) +
                                ", header, field r0: expected a decimal number, found \"" + nul_bytes_shown +
                                "...\" (more than 4096 characters)\n";
    for (const Case& c : cases) {
        testing::TemporaryDirectory directory;
        c.make_data_file(directory.path() / DATA_FILE_NAME);

        const RunResult run =
            run_raffletest({.directory = directory.path(), .on_terminal = false, .timeout = std::chrono::seconds(60)});

        EXPECT_FALSE(run.timed_out) << c.name;
        EXPECT_EQ(run.exit_status, 1) << c.name;
        EXPECT_EQ(run.output, message) << c.name;
        EXPECT_EQ(directory.entries(), std::set<std::string>{DATA_FILE_NAME}) << c.name;
    }
}

struct KeyExit {
    const char* name;
    std::string key;
    int exit_status;
};

void PrintTo(const KeyExit& key, std::ostream* out) { *out << key.name; }

class CompletedRunOnTerminal : public ::testing::TestWithParam<KeyExit> {};

TEST_P(CompletedRunOnTerminal, EndsWithTheKeysCode) {
    testing::TemporaryDirectory directory;
    write_data_file(directory.path(), NO_ROWS);

    // The helper also waits for the program's key wait, which follows the last
    // of its output: the key is typed after the whole output has appeared.
    const RunResult run = run_raffletest(
        {.directory = directory.path(), .keys = GetParam().key, .keys_after_output = as_on_terminal(START_MESSAGE)});

    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, GetParam().exit_status);
    EXPECT_EQ(run.output.rfind(as_on_terminal(START_MESSAGE), 0), 0u) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Keys, CompletedRunOnTerminal,
                         ::testing::Values(KeyExit{"q", "q", 113}, KeyExit{"Enter", "\r", 13},
                                           KeyExit{"Esc", "\x1b", 27}, KeyExit{"CtrlC", "\x03", 3},
                                           KeyExit{"CtrlZ", "\x1a", 26}),
                         [](const ::testing::TestParamInfo<KeyExit>& key) { return std::string(key.param.name); });

// Standard output that takes no text, as when it is redirected to a full disk
// or piped into a reader that has gone: the run goes on to write results.txt
// and wait for the key, says once on standard error what went wrong, though
// every piece of the countdown fails, and ends with status 1 whatever the key.
TEST(ProgramEndToEnd, StandardOutputThatFailsGivesStatusOneAfterACompleteRun) {
    struct Case {
        const char* name;
        testing::StandardOutput standard_output;
        int error;
    };
    const Case cases[] = {
        {"/dev/full", testing::StandardOutput::full_device, ENOSPC},
        {"closed pipe", testing::StandardOutput::closed_pipe, EPIPE},
    };
    for (const Case& c : cases) {
        testing::TemporaryDirectory directory;
        write_data_file(directory.path(), NO_ROWS);
        const std::string report = "Cannot write to standard output: " + std::generic_category().message(c.error);

        const RunResult run = run_raffletest({.directory = directory.path(),
                                              .standard_output = c.standard_output,
                                              .keys = "q",
                                              .keys_after_output = report});

        EXPECT_FALSE(run.timed_out) << c.name;
        EXPECT_EQ(run.end_signal, 0) << c.name;
        EXPECT_EQ(run.exit_status, 1) << c.name;
        EXPECT_TRUE(run.keys_typed) << c.name;
        const std::size_t first = run.output.find(as_on_terminal(report + "\n"));
        EXPECT_NE(first, std::string::npos) << c.name << ": " << run.output;
        EXPECT_EQ(run.output.find(report, first + 1), std::string::npos) << c.name << ": " << run.output;
        EXPECT_EQ(run.output.find("Generating"), std::string::npos) << c.name << ": " << run.output;
        EXPECT_EQ(testing::read_bytes(directory.path() / RESULTS_FILE_NAME).rfind("Results for inputted", 0), 0u)
            << c.name;
    }
}

// The state letter of a process in /proc ('T' stopped, 'Z' ended), or 0.
char process_state(int process_id) {
    std::ifstream stat("/proc/" + std::to_string(process_id) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end_of_name = line.rfind(')');
    return end_of_name != std::string::npos && end_of_name + 2 < line.size() ? line[end_of_name + 2] : 0;
}

// Watches the directory for a temporary file of `target` (target.*.tmp) and
// stops the process as soon as it is written to (the one made at start-up,
// to see that the name can be written, is not). True when the process stood
// still with that temporary file present and the target as it was: inside
// the write, before the rename.
bool stop_inside_the_write(int watch, const fs::path& directory, const std::string& target, const std::string& earlier,
                           int process_id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    alignas(inotify_event) char events[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{watch, POLLIN, 0};
        if (poll(&waiting, 1, 50) <= 0) {
            if (process_state(process_id) == 'Z' || process_state(process_id) == 0) return false;
            continue;
        }
        const ssize_t length = read(watch, events, sizeof events);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const std::string name = event->len > 0 ? event->name : "";
            if (!name.starts_with(target + ".") || !name.ends_with(".tmp")) continue;
            kill(process_id, SIGSTOP);
            while (process_state(process_id) != 'T' && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            return fs::exists(directory / name) && testing::read_bytes(directory / target) == earlier;
        }
    }
    return false;
}

struct SignalCase {
    const char* name;
    int number;
    bool ignored;  // by the program, which keeps running
};

void PrintTo(const SignalCase& signal_case, std::ostream* out) { *out << signal_case.name; }

class SignalWhileWriting : public ::testing::TestWithParam<SignalCase> {};

// The real program on a terminal, stopped while it writes the samples (14 MB
// from a million replicates of a data set without rows), then sent the
// signal and continued: a signal that ends it leaves no temporary file and
// the earlier file as it was; one it ignores lets it finish the file.
TEST_P(SignalWhileWriting, LeavesNoTemporaryFile) {
    const SignalCase signal_case = GetParam();
    constexpr const char* EARLIER = "samples of an earlier run\n";
    bool inside_the_write = false;
    for (int attempt = 0; attempt < 3 && !inside_the_write; ++attempt) {
        testing::TemporaryDirectory directory;
        write_data_file(directory.path(), NO_ROWS);
        testing::write_bytes(directory.path() / "samples.csv", EARLIER);
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, directory.path().c_str(), IN_MODIFY), 0);

        const RunResult run = run_raffletest(
            {.directory = directory.path(),
             .arguments = {"--no-wait", "--seed", "1", "--replicates", "1000000", "--samples", "samples.csv"},
             .before_program =
                 [] {
                     const rlimit no_core{0, 0};  // several of the signals would dump core
                     return setrlimit(RLIMIT_CORE, &no_core) == 0;
                 },
             .alongside =
                 [&](int process_id) {
                     inside_the_write =
                         stop_inside_the_write(watch, directory.path(), "samples.csv", EARLIER, process_id);
                     if (inside_the_write) kill(process_id, signal_case.number);
                     kill(process_id, SIGCONT);
                 }});
        close(watch);
        if (!inside_the_write) continue;

        EXPECT_FALSE(run.timed_out);
        const std::set<std::string> files = {DATA_FILE_NAME, ECHO_FILE_NAME, RESULTS_FILE_NAME, "samples.csv"};
        EXPECT_EQ(directory.entries(), files);
        const std::string samples = testing::read_bytes(directory.path() / "samples.csv");
        if (signal_case.ignored) {
            EXPECT_EQ(run.exit_status, 0) << run.output;
            EXPECT_EQ(samples.rfind("r_under_null,", 0), 0u);
        } else {
            EXPECT_EQ(run.end_signal, signal_case.number) << run.output;
            EXPECT_EQ(samples, EARLIER);
        }
    }
    EXPECT_TRUE(inside_the_write) << "the program was never stopped inside the write";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileWriting,
                         ::testing::Values(SignalCase{"Hup", SIGHUP, false}, SignalCase{"Term", SIGTERM, false},
                                           SignalCase{"Usr1", SIGUSR1, false}, SignalCase{"Usr2", SIGUSR2, false},
                                           SignalCase{"Alrm", SIGALRM, false}, SignalCase{"Vtalrm", SIGVTALRM, false},
                                           SignalCase{"Xcpu", SIGXCPU, false}, SignalCase{"RtMin", SIGRTMIN, false},
                                           SignalCase{"Pipe", SIGPIPE, true}, SignalCase{"Xfsz", SIGXFSZ, true}),
                         [](const ::testing::TestParamInfo<SignalCase>& signal_case) {
                             return std::string(signal_case.param.name);
                         });

TEST(ProgramEndToEnd, CompletedRunWithoutTerminalEndsWithoutAKey) {
    testing::TemporaryDirectory directory;
    write_data_file(directory.path(), NO_ROWS);

    const RunResult run = run_raffletest({.directory = directory.path(), .on_terminal = false});

    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output.rfind(START_MESSAGE, 0), 0u) << run.output;
}

// The seed is the calendar time in whole seconds: two runs started within the
// same second print the same results. A small data set with rows, so that the
// results do depend on the seed.
TEST(ProgramEndToEnd, RunsStartedWithinOneSecondPrintTheSame) {
    const fs::path golden = fs::path(RAFFLE_SOURCE_DIR) / "tests" / "golden" / "fair_raffle";
    testing::TemporaryDirectory first, second;
    fs::copy_file(golden / DATA_FILE_NAME, first.path() / DATA_FILE_NAME);
    fs::copy_file(golden / DATA_FILE_NAME, second.path() / DATA_FILE_NAME);

    // Start both just after the clock turns to a new second, so that both read
    // the same second as they start.
    const std::time_t now = std::time(nullptr);
    while (std::time(nullptr) == now) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    RunResult second_run;
    std::thread other([&] { second_run = run_raffletest({.directory = second.path(), .on_terminal = false}); });
    const RunResult first_run = run_raffletest({.directory = first.path(), .on_terminal = false});
    other.join();

    ASSERT_EQ(first_run.exit_status, 0) << first_run.output;
    EXPECT_NE(first_run.output.find("p="), std::string::npos) << first_run.output;
    EXPECT_EQ(first_run.output, second_run.output);
    EXPECT_EQ(testing::read_bytes(first.path() / RESULTS_FILE_NAME),
              testing::read_bytes(second.path() / RESULTS_FILE_NAME));
}

}  // namespace
}  // namespace raffle

#endif  // _WIN32
