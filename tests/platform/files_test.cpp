// Replacing files as a whole, on real files in a temporary directory.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <system_error>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/temporary_directory.h"

namespace raffle {
namespace {

using testing::platform_text;
using testing::read_bytes;
using testing::TemporaryDirectory;
using testing::write_bytes;

TEST(ReplaceFile, CreatesThenReplacesWholeWithNothingLeftBeside) {
    TemporaryDirectory directory;
    const auto target = directory.path() / "out.txt";

    ASSERT_TRUE(replace_file(target, "first line\nsecond, longer line\n").written);
    EXPECT_EQ(read_bytes(target), platform_text("first line\nsecond, longer line\n"));

    const WriteOutcome outcome = replace_file(target, "short\n");
    EXPECT_TRUE(outcome.written);
    EXPECT_EQ(outcome.reason, "");
    EXPECT_EQ(read_bytes(target), platform_text("short\n"));

    ASSERT_TRUE(replace_file(target, "").written);
    EXPECT_EQ(read_bytes(target), "");
    EXPECT_EQ(directory.entries(), std::set<std::string>{"out.txt"});
}

TEST(ReplaceFile, MissingDirectoryGivesTheSystemsReason) {
    TemporaryDirectory directory;

    const WriteOutcome outcome = replace_file(directory.path() / "absent" / "out.txt", "text\n");

    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.reason, std::generic_category().message(ENOENT));
    EXPECT_TRUE(directory.entries().empty());
}

#ifndef _WIN32

// The rename is the step that fails here: the temporary file was written and
// must be removed again.
TEST(ReplaceFile, TargetThatIsADirectoryStaysAndNoTemporaryFileIsLeft) {
    TemporaryDirectory directory;
    std::filesystem::create_directory(directory.path() / "out.txt");

    const WriteOutcome outcome = replace_file(directory.path() / "out.txt", "text\n");

    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.reason, std::generic_category().message(EISDIR));
    EXPECT_TRUE(std::filesystem::is_directory(directory.path() / "out.txt"));
    EXPECT_EQ(directory.entries(), std::set<std::string>{"out.txt"});
}

TEST(ReplaceFile, NewFilePermissionsFollowTheUmask) {
    TemporaryDirectory directory;
    const auto target = directory.path() / "out.txt";

    const mode_t earlier_mask = umask(027);
    const WriteOutcome outcome = replace_file(target, "text\n");
    umask(earlier_mask);

    ASSERT_TRUE(outcome.written);
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// A target named without a directory lies in the working directory, which is
// the directory to sync after the rename.
TEST(ReplaceFile, TargetInTheWorkingDirectoryIsReplacedAndItsDirectorySynced) {
    TemporaryDirectory directory;
    const std::filesystem::path earlier = std::filesystem::current_path();
    std::filesystem::current_path(directory.path());
    const WriteOutcome outcome = replace_file("out.txt", "text\n");
    std::filesystem::current_path(earlier);

    EXPECT_TRUE(outcome.written) << outcome.reason;
    EXPECT_EQ(read_bytes(directory.path() / "out.txt"), "text\n");
    EXPECT_EQ(directory.entries(), std::set<std::string>{"out.txt"});
}

// The child process reports through this pipe that its temporary file is
// complete, then waits to be ended by the signal the parent sends.
int ready_pipe = -1;

void report_ready_and_wait(const std::filesystem::path&) {
    const char ready = 'r';
    if (write(ready_pipe, &ready, 1) != 1) _exit(3);
    for (;;) pause();
}

struct SignalCase {
    const char* name;
    int number;
};

void PrintTo(const SignalCase& signal_case, std::ostream* out) { *out << signal_case.name; }

class ReplaceFileInterrupted : public ::testing::TestWithParam<SignalCase> {};

// The signal arrives while the temporary file exists: the file goes, the
// target keeps its earlier content, and the process still dies of the signal.
TEST_P(ReplaceFileInterrupted, RemovesTheTemporaryFileAndDiesOfTheSignal) {
    const int signal_number = GetParam().number;
    TemporaryDirectory directory;
    const auto target = directory.path() / "out.txt";
    write_bytes(target, "earlier\n");
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_ends[0]);
        ready_pipe = pipe_ends[1];
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would dump core
        replace_file(target, "new text\n", report_ready_and_wait);
        _exit(2);
    }

    close(pipe_ends[1]);
    char ready = 0;
    const bool reached_rename = read(pipe_ends[0], &ready, 1) == 1;
    close(pipe_ends[0]);
    const std::set<std::string> entries_before_signal = directory.entries();
    kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    ASSERT_TRUE(reached_rename);
    EXPECT_EQ(entries_before_signal.size(), 2u);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(directory.entries(), std::set<std::string>{"out.txt"});
    EXPECT_EQ(read_bytes(target), "earlier\n");
}

// Every signal whose default action ends the process and that can be caught:
// those a user, a timer or the system sends, and those of a fault.
INSTANTIATE_TEST_SUITE_P(
    Signals, ReplaceFileInterrupted,
    ::testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Hup", SIGHUP}, SignalCase{"Int", SIGINT},
                      SignalCase{"Quit", SIGQUIT}, SignalCase{"Alrm", SIGALRM}, SignalCase{"Usr1", SIGUSR1},
                      SignalCase{"Usr2", SIGUSR2}, SignalCase{"Pipe", SIGPIPE}, SignalCase{"Vtalrm", SIGVTALRM},
                      SignalCase{"Prof", SIGPROF}, SignalCase{"Xcpu", SIGXCPU}, SignalCase{"Xfsz", SIGXFSZ},
                      SignalCase{"Io", SIGIO}, SignalCase{"Sys", SIGSYS}, SignalCase{"Trap", SIGTRAP},
                      SignalCase{"Abrt", SIGABRT}, SignalCase{"RtMin", SIGRTMIN},
                      SignalCase{"RtMax", SIGRTMAX}),
    [](const ::testing::TestParamInfo<SignalCase>& signal_case) { return std::string(signal_case.param.name); });

// A signal the process ignores (as under nohup) keeps being ignored during the
// replacement, and the signals the replacement took over are given back.
TEST(ReplaceFile, IgnoredSignalStaysIgnoredAndSignalActionsAreGivenBack) {
    TemporaryDirectory directory;
    const auto target = directory.path() / "out.txt";

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGHUP, SIG_IGN);
        const WriteOutcome outcome =
            replace_file(target, "new text\n", [](const std::filesystem::path&) { raise(SIGHUP); });
        if (!outcome.written) _exit(2);
        struct sigaction hangup {};
        struct sigaction termination {};
        sigaction(SIGHUP, nullptr, &hangup);
        sigaction(SIGTERM, nullptr, &termination);
        _exit(hangup.sa_handler == SIG_IGN && termination.sa_handler == SIG_DFL ? 0 : 3);
    }

    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not written, 3: signal actions changed";
    EXPECT_EQ(read_bytes(target), "new text\n");
}

#endif

}  // namespace
}  // namespace raffle
