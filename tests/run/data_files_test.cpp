// Loading raffledata.txt and writing checkdata.txt on real files in a
// temporary directory: what reaches the disk, and what does not.
#include "run/data_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "data/data_parser.h"
#include "data/echo.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

using testing::platform_text;
using testing::read_bytes;
using testing::TemporaryDirectory;
using testing::write_bytes;

constexpr const char* RESULTS_NAME = "results.txt";
// No real echo reads like this, so finding it again proves that the file was not rewritten, and
// not that it was rewritten with the same content.
constexpr const char* EARLIER_ECHO = "echo of an earlier run\n";
constexpr const char* EARLIER_RESULTS = "results of an earlier run";

// A directory with a data file and the outputs of an earlier run.
struct RunDirectory {
    TemporaryDirectory directory;

    // Fills the directory before any load, so that each test starts from the same three files and
    // differs only in the data file's text.
    explicit RunDirectory(std::string_view data_file) {
        write_bytes(directory.path() / DATA_FILE_NAME, data_file);
        write_bytes(directory.path() / ECHO_FILE_NAME, EARLIER_ECHO);
        write_bytes(directory.path() / RESULTS_NAME, EARLIER_RESULTS);
    }

    // Read from the disk at each call, so it shows the file as it is now.
    std::string echo() const { return read_bytes(directory.path() / ECHO_FILE_NAME); }

    // The earlier outputs are as they were and nothing else was left behind.
    void expect_outputs_untouched() const {
        EXPECT_EQ(echo(), EARLIER_ECHO);
        EXPECT_EQ(read_bytes(directory.path() / RESULTS_NAME), EARLIER_RESULTS);
        // The exact set of names also catches a temporary file left behind by a failed write.
        EXPECT_EQ(directory.entries(), (std::set<std::string>{DATA_FILE_NAME, ECHO_FILE_NAME, RESULTS_NAME}));
    }
};

TEST(LoadDataSet, ReplacesTheEarlierEchoAndLeavesTheResults) {
    // The lines end in CR LF, which has to be accepted on every platform.
    RunDirectory run("1.5 0.25 1\r\n10 20 3 5\r\n");
    DataSet data;
    const LoadOutcome outcome = load_data_set(run.directory.path(), data);
    ASSERT_TRUE(outcome.loaded) << outcome.message;
    EXPECT_EQ(data.row_count(), 1);
    // The expected echo is made from the data set just loaded and brought to the platform's form,
    // so this test follows echo_text when its layout changes.
    EXPECT_EQ(run.echo(), platform_text(echo_text(data)));
    EXPECT_EQ(read_bytes(run.directory.path() / RESULTS_NAME), EARLIER_RESULTS);
    EXPECT_EQ(run.directory.entries(), (std::set<std::string>{DATA_FILE_NAME, ECHO_FILE_NAME, RESULTS_NAME}));
}

TEST(LoadDataSet, ARefusedFileChangesNeitherTheDataSetNorAnyFile) {
    RunDirectory run("1 2 1\n1 2 3.5 4\n");
    DataSet data;
    // A mark that differs from the 1 the file declares: a load that filled the data set before
    // refusing would replace it.
    data.declared_rows = 77;
    const LoadOutcome outcome = load_data_set(run.directory.path(), data);
    EXPECT_FALSE(outcome.loaded);
    // The expected message is the parser's own refusal of the same text, so the loader has to pass
    // it on unchanged.
    EXPECT_EQ(outcome.message, parse_data_set("1 2 1\n1 2 3.5 4\n").refusal);
    EXPECT_EQ(data.declared_rows, 77);
    run.expect_outputs_untouched();
}

// A file far longer than the part that is read: fine when its rows end in
// that part, whatever follows; refused when they do not.
TEST(LoadDataSet, OnlyTheBeginningOfAHugeFileIsRead) {
    RunDirectory ends_early("1 1 1\n2 3 4 5\n");
    std::filesystem::resize_file(ends_early.directory.path() / DATA_FILE_NAME, DATA_TEXT_LIMIT + 4096);
    DataSet data;
    const LoadOutcome loaded = load_data_set(ends_early.directory.path(), data);
    EXPECT_TRUE(loaded.loaded) << loaded.message;
    // The zero bytes that follow are one field, in the part read and beyond.
    EXPECT_EQ(data.fields_after_rows, 1);
    EXPECT_TRUE(data.fields_after_rows_is_lower_bound);

    RunDirectory ends_late("1 1 2\n2 3 4 5\n" + std::string(DATA_TEXT_LIMIT, ' ') + "6 7 8 9\n");
    const LoadOutcome refused = load_data_set(ends_late.directory.path(), data);
    EXPECT_FALSE(refused.loaded);
    EXPECT_EQ(refused.message, "raffledata.txt is too long: its rows do not end within its first " +
                                   std::to_string(DATA_TEXT_LIMIT) + " bytes\n");
    ends_late.expect_outputs_untouched();
}

// The fields after the rows are counted in the part read; past the limit the
// count is only a lower bound. A file of exactly the limit is read whole.
TEST(LoadDataSet, FieldsAfterTheRowsOfAFileLongerThanTheLimitAreALowerBound) {
    const std::string rows = "1 1 1\n2 3 4 5\n";  // 14 bytes: the fields after it start at even places
    const struct {
        std::size_t size;
        long long fields;
        bool lower_bound;
    } cases[] = {
        {DATA_TEXT_LIMIT, static_cast<long long>((DATA_TEXT_LIMIT - rows.size()) / 2), false},
        {DATA_TEXT_LIMIT + 1, static_cast<long long>((DATA_TEXT_LIMIT - rows.size()) / 2), true},
        {DATA_TEXT_LIMIT + 4096, static_cast<long long>((DATA_TEXT_LIMIT - rows.size()) / 2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string text = rows;
        while (text.size() < c.size) text += "7 ";
        text.resize(c.size);
        RunDirectory run(text);
        DataSet data;
        const LoadOutcome loaded = load_data_set(run.directory.path(), data);
        ASSERT_TRUE(loaded.loaded) << loaded.message;
        EXPECT_EQ(data.fields_after_rows, c.fields);
        EXPECT_EQ(data.fields_after_rows_is_lower_bound, c.lower_bound);

        // A file named on the command line is read with the same limit.
        std::vector<DataGroup> named;
        const LoadOutcome from_file = data_sets_from_file(
            read_file_beginning(run.directory.path() / DATA_FILE_NAME, DATA_TEXT_LIMIT), "named", {}, named);
        ASSERT_TRUE(from_file.loaded) << from_file.message;
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0].data.fields_after_rows, c.fields);
        EXPECT_EQ(named[0].data.fields_after_rows_is_lower_bound, c.lower_bound);
    }
}

TEST(LoadDataSet, MissingDataFileIsNamedWithTheReason) {
    TemporaryDirectory directory;
    write_bytes(directory.path() / ECHO_FILE_NAME, EARLIER_ECHO);
    DataSet data;
    const LoadOutcome outcome = load_data_set(directory.path(), data);
    EXPECT_FALSE(outcome.loaded);
    // The directory is expected as an absolute, normalised path. The reason is taken from the
    // system's own text for the error, which differs between platforms.
    EXPECT_EQ(outcome.message, "Cannot open raffledata.txt in " +
                                   std::filesystem::absolute(directory.path()).lexically_normal().string() + ": " +
                                   std::generic_category().message(ENOENT) + "\n");
    EXPECT_EQ(read_bytes(directory.path() / ECHO_FILE_NAME), EARLIER_ECHO);
    EXPECT_EQ(directory.entries(), std::set<std::string>{ECHO_FILE_NAME});
}

// Windows says "access denied" for a directory; the message must not.
TEST(LoadDataSet, ADirectoryInPlaceOfTheDataFileIsNamedWithTheReason) {
    TemporaryDirectory directory;
    // A name that exists but is not a file: the load has to fail with the reason for a directory,
    // not that of a missing file.
    std::filesystem::create_directory(directory.path() / DATA_FILE_NAME);
    DataSet data;
    const LoadOutcome outcome = load_data_set(directory.path(), data);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(outcome.message, "Cannot open raffledata.txt in " +
                                   std::filesystem::absolute(directory.path()).lexically_normal().string() + ": " +
                                   std::generic_category().message(EISDIR) + "\n");
    EXPECT_EQ(directory.entries(), std::set<std::string>{DATA_FILE_NAME});
}

#ifndef _WIN32

// The echo is written in a child process whose file size limit it exceeds;
// the child reports through a pipe and its exit status.
TEST(LoadDataSet, EchoBeyondTheFileSizeLimitIsRefusedAndTheEarlierEchoKept) {
    RunDirectory run("1 2 1\n10 20 3 5\n");  // its echo takes 97 bytes
    int pipe_ends[2];
    // Made before the fork, so that parent and child hold the two ends of the same pipe.
    ASSERT_EQ(pipe(pipe_ends), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_ends[0]);
        // By default this signal ends the process that writes beyond its limit. Ignored, it lets
        // the write fail with EFBIG, the error the message is to name.
        signal(SIGXFSZ, SIG_IGN);
        // The limit of 50 bytes lies below the 97 of the echo, so its writing breaks off. It is
        // set in the child alone, because a lowered hard limit cannot be raised again without
        // privileges.
        const rlimit limit{50, 50};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        DataSet data;
        const LoadOutcome outcome = load_data_set(run.directory.path(), data);
        // The limit holds for files only; the message still goes through the pipe.
        const ssize_t sent = write(pipe_ends[1], outcome.message.data(), outcome.message.size());
        if (sent != static_cast<ssize_t>(outcome.message.size())) _exit(4);
        if (outcome.loaded) _exit(2);
        // _exit ends the child without running destructors or exit handlers, so the directory and
        // the test's reporting stay the parent's alone. Each failure has its own status, which the
        // parent explains below.
        _exit(data.rows.empty() ? 0 : 5);
    }

    // As long as the parent held this end open, the read loop would never see the end of the data
    // and would wait forever.
    close(pipe_ends[1]);
    std::string message;
    char buffer[256];
    // Emptied before waitpid, so that the child cannot be stuck on a full pipe while the parent
    // waits for it. A return of 0 is the end, a negative one an error; both end the loop.
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    // Checked first, as the exit status has a meaning only for a child that ended by itself.
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: loaded, 3: no limit, 4: pipe, 5: data set changed";
    EXPECT_EQ(message, "Cannot write checkdata.txt: " + std::generic_category().message(EFBIG) + "\n");
    // Run in the parent, where no limit holds: the failed write must have left the old echo whole
    // and no partial file beside it.
    run.expect_outputs_untouched();
}

#endif

}  // namespace
}  // namespace raffle
