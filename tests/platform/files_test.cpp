// Replacing files as a whole, on real files in a temporary directory.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// Not the system's function of that name: the tests' suite below.
#undef ReplaceFile
#else
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>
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

#ifdef _WIN32

// NUL is the null device in every directory: written to, never a file; a
// replaced file keeps its hidden attribute; a read-only file is not replaced.
TEST(ReplaceFile, WindowsDevicesAndAttributes) {
    TemporaryDirectory directory;
    EXPECT_TRUE(try_output(directory.path() / "NUL").written);
    const WriteOutcome to_device = replace_file(directory.path() / "NUL", "nothing\n");
    EXPECT_TRUE(to_device.written) << to_device.reason;

    const auto hidden = directory.path() / "hidden.json";
    write_bytes(hidden, "earlier\n");
    ASSERT_TRUE(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    const WriteOutcome replaced = replace_file(hidden, "new\n");
    EXPECT_TRUE(replaced.written) << replaced.reason;
    EXPECT_NE(GetFileAttributesW(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(read_bytes(hidden), platform_text("new\n"));

    const auto read_only = directory.path() / "read-only.json";
    write_bytes(read_only, "kept\n");
    ASSERT_TRUE(SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(try_output(read_only).written);
    EXPECT_FALSE(replace_file(read_only, "new\n").written);
    EXPECT_EQ(read_bytes(read_only), "kept\n");
    SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(directory.entries(), (std::set<std::string>{"hidden.json", "read-only.json"}));
}

#else

// A name of the longest length a name may have is usable: its temporary
// file's name is cut to fit.
TEST(ReplaceFile, TheLongestNameIsTriedAndWritten) {
    TemporaryDirectory directory;
    const auto longest = directory.path() / std::string(255, 'n');
    EXPECT_TRUE(try_output(longest).written);
    ASSERT_TRUE(replace_file(longest, "first\n").written);
    ASSERT_TRUE(replace_file(longest, "second\n").written);
    EXPECT_EQ(read_bytes(longest), platform_text("second\n"));
    EXPECT_EQ(directory.entries(), std::set<std::string>{std::string(255, 'n')});
}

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
                      SignalCase{"Abrt", SIGABRT}, SignalCase{"RtMin", SIGRTMIN}, SignalCase{"RtMax", SIGRTMAX}),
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

// Whether the file of mode 600 below was given to another owner (only root may).
bool given_away = false;

// Names that are not plain files, and files with something to keep: what
// stands there afterwards, what it holds, and that nothing is left beside it.
TEST(ReplaceFile, KeepsWhatStandsAtTheNameAndWritesWhatAUserMeans) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        void (*make)(const fs::path& directory);   // makes directory/out
        void (*check)(const fs::path& directory);  // after out was replaced with "new text\n"
    };
    const Case cases[] = {
        {"link to a character device", [](const fs::path& d) { fs::create_symlink("/dev/null", d / "out"); },
         [](const fs::path& d) {
             EXPECT_EQ(fs::read_symlink(d / "out"), "/dev/null");
             EXPECT_TRUE(fs::is_character_file("/dev/null"));
         }},
        {"link to a regular file",
         [](const fs::path& d) {
             write_bytes(d / "linked", "earlier\n");
             fs::create_symlink("linked", d / "out");
         },
         [](const fs::path& d) {
             EXPECT_EQ(fs::read_symlink(d / "out"), "linked");
             EXPECT_EQ(read_bytes(d / "linked"), "new text\n");
         }},
        {"file of mode 600",
         [](const fs::path& d) {
             write_bytes(d / "out", "earlier\n");
             chmod((d / "out").c_str(), 0600);
             // Root may give it away too; the replacement must take the owner over.
             given_away = geteuid() == 0 && chown((d / "out").c_str(), 65534, 65534) == 0;
         },
         [](const fs::path& d) {
             struct stat status {};
             ASSERT_EQ(stat((d / "out").c_str(), &status), 0);
             EXPECT_EQ(status.st_mode & 07777, 0600u);
             if (given_away) {
                 EXPECT_EQ(status.st_uid, 65534u);
                 EXPECT_EQ(status.st_gid, 65534u);
             }
             EXPECT_EQ(read_bytes(d / "out"), "new text\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        c.make(directory.path());
        const std::set<std::string> entries = directory.entries();
        const WriteOutcome outcome = replace_file(directory.path() / "out", "new text\n");
        EXPECT_TRUE(outcome.written) << outcome.reason;
        c.check(directory.path());
        EXPECT_EQ(directory.entries(), entries);
    }
}

// A link stays a link, dangling or not: the file it leads to is created or
// replaced, its temporary file beside that file; a link into a directory that
// does not exist, and a loop, are refused, and nothing is made.
TEST(ReplaceFile, ALinkStaysALinkAndItsTargetIsWritten) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;  // made in this order: name, target
        const char* out;                                         // the name written
        const char* written;                                     // the file that gets the text, or null when refused
        const char* reason;                                      // when refused
    };
    const std::string loop = std::generic_category().message(ELOOP);
    const std::string missing = std::generic_category().message(ENOENT);
    const Case cases[] = {
        {"dangling link", {{"out", "store/new.txt"}}, "out", "store/new.txt", nullptr},
        {"chain of two, dangling", {{"out", "hop"}, {"hop", "store/new.txt"}}, "out", "store/new.txt", nullptr},
        {"relative to the link's own directory",
         {{"sub/out", "../store/new.txt"}},
         "sub/out",
         "store/new.txt",
         nullptr},
        {"through a linked directory",
         {{"linked", "store"}, {"out", "linked/new.txt"}},
         "out",
         "store/new.txt",
         nullptr},
        {"into a missing directory", {{"out", "none/new.txt"}}, "out", nullptr, missing.c_str()},
        {"a loop of one", {{"out", "out"}}, "out", nullptr, loop.c_str()},
        {"a loop of two", {{"out", "hop"}, {"hop", "out"}}, "out", nullptr, loop.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        const fs::path& d = directory.path();
        fs::create_directory(d / "store");
        fs::create_directory(d / "sub");
        for (const auto& [name, target] : c.links) fs::create_symlink(target, d / name);
        const fs::path out = d / c.out;

        const WriteOutcome tried = try_output(out);
        const WriteOutcome outcome = replace_file(out, "new text\n");
        EXPECT_EQ(tried.written, c.written != nullptr) << tried.reason;
        EXPECT_EQ(outcome.written, c.written != nullptr) << outcome.reason;
        if (c.written != nullptr) {
            EXPECT_EQ(read_bytes(d / c.written), "new text\n");
            EXPECT_EQ(std::distance(fs::directory_iterator(d / "store"), fs::directory_iterator()), 1);
        } else {
            EXPECT_EQ(outcome.reason, c.reason);
            EXPECT_TRUE(fs::is_empty(d / "store"));
        }
        for (const auto& [name, target] : c.links) {
            std::error_code not_a_link;
            EXPECT_EQ(fs::read_symlink(d / name, not_a_link), target) << name;
        }
    }
}

// file_named leads where the system writes: a file created through the name
// (by the C library, which follows every link) is found, once it is there,
// at the path file_named gave before it was.
TEST(FileNamed, LeadsWhereWritingThroughTheNameCreatesTheFile) {
    namespace fs = std::filesystem;
    TemporaryDirectory directory;
    const fs::path& d = directory.path();
    fs::create_directories(d / "a" / "b");
    fs::create_directory_symlink("a/b", d / "ab");
    fs::create_symlink("../up.txt", d / "a" / "b" / "up");  // ".." of b, not of ab
    fs::create_symlink("ab/up", d / "via");
    fs::create_symlink(d / "a" / "abs.txt", d / "absolute");
    fs::create_symlink("ab/../../rel.txt", d / "dotted");  // ab/.. is a, so this is d/rel.txt
    for (const char* name : {"via", "absolute", "dotted", "ab/../plain.txt"}) {
        SCOPED_TRACE(name);
        const LinkResolution before = file_named(d / name);
        EXPECT_FALSE(before.error) << before.error.message();
        EXPECT_FALSE(before.exists);
        EXPECT_FALSE(before.directory_missing);
        std::ofstream(d / name) << "x";
        EXPECT_EQ(before.path, fs::canonical(d / name));
        EXPECT_TRUE(file_named(d / name).exists);
    }
}

// A FIFO is written to, as a shell's redirection writes it, and stays a FIFO;
// a socket is never replaced.
TEST(ReplaceFile, WritesToAFifoAndRefusesASocket) {
    TemporaryDirectory directory;
    const auto fifo = directory.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader is there first, so that the write finds it at once; the pipe
    // holds the short text until it is read.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const WriteOutcome written = replace_file(fifo, "through the pipe\n");
    std::string received(64, '\0');
    const ssize_t got = read(reader, received.data(), received.size());
    received.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    close(reader);
    EXPECT_TRUE(written.written) << written.reason;
    EXPECT_EQ(received, "through the pipe\n");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    const auto socket_path = directory.path() / "socket";
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const WriteOutcome refused = replace_file(socket_path, "text\n");
    close(listening);
    EXPECT_FALSE(refused.written);
    EXPECT_EQ(refused.reason, "it is a socket, not a file");
    EXPECT_TRUE(std::filesystem::is_socket(socket_path));
    EXPECT_EQ(directory.entries(), (std::set<std::string>{"fifo", "socket"}));
}

// A directory made read-only by a read-only bind mount, which holds for root
// as well, in a mount namespace of the child's own (in a user namespace when
// the process may not make one directly); without either, a directory
// without write permission, which holds for anyone but root.
bool make_read_only(const std::filesystem::path& directory) {
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t user = geteuid();
        const gid_t group = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << user << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << group << " 1";
        } else {
            return user != 0 && chmod(directory.c_str(), 0555) == 0;
        }
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, directory.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// Every name is tried as it will be written: a name of up to 255 bytes is
// usable (its temporary file's name is cut to fit); a name the system cannot
// hold, a directory, /proc and a read-only directory are not; a FIFO is
// tried without waiting for a reader. Nothing is left behind either way.
TEST(TryOutput, TellsBeforeTheRunWhetherANameCanBeWritten) {
    namespace fs = std::filesystem;
    TemporaryDirectory directory;
    const std::string longest(255, 'n');
    const std::string too_long(256, 'n');
    ASSERT_EQ(mkfifo((directory.path() / "fifo").c_str(), 0600), 0);
    fs::create_directory(directory.path() / "sub");
    write_bytes(directory.path() / std::string(250, 'e'), "earlier\n");

    EXPECT_TRUE(try_output(directory.path() / longest).written);
    EXPECT_TRUE(try_output(directory.path() / std::string(250, 'e')).written);
    EXPECT_TRUE(try_output(directory.path() / "fifo").written);
    EXPECT_TRUE(try_output("/dev/null").written);
    EXPECT_EQ(try_output(directory.path() / too_long).reason, std::generic_category().message(ENAMETOOLONG));
    EXPECT_EQ(try_output(directory.path() / "sub").reason, std::generic_category().message(EISDIR));
    EXPECT_FALSE(try_output("/proc/version").written);
    EXPECT_EQ(directory.entries(), (std::set<std::string>{"fifo", "sub", std::string(250, 'e')}));

    // In a child, which may change its mount namespace: 0 refused with the
    // reason sent back, 2 tried and accepted, 3 no way to make it read-only.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_ends[0]);
        if (!make_read_only(directory.path())) _exit(3);
        const WriteOutcome tried = try_output(directory.path() / "out.json");
        if (tried.written) _exit(2);
        _exit(write(pipe_ends[1], tried.reason.data(), tried.reason.size()) >= 0 ? 0 : 4);
    }
    close(pipe_ends[1]);
    std::string reason;
    char buffer[256];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        reason.append(buffer, static_cast<std::size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no read-only bind mount allowed here, and root writes anywhere";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: a read-only directory was taken as writable";
    EXPECT_TRUE(reason == "cannot create a file in its directory: " + std::generic_category().message(EROFS) ||
                reason == "cannot create a file in its directory: " + std::generic_category().message(EACCES))
        << reason;
}

#endif

}  // namespace
}  // namespace raffle
