// The run's phases and exit status, in process, with a recording console.
// Data files without rows make every fit trivial, so a whole run is quick.
#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "analysis/report.h"
#include "data/data_parser.h"
#include "data/echo.h"
#include "run/data_files.h"
#include "support/recording_console.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

namespace fs = std::filesystem;

TEST(RunProgram, ACompletedRunPrintsItsPiecesInOrderAndEndsWithTheKey) {
    testing::TemporaryDirectory directory;
    testing::write_bytes(directory.path() / DATA_FILE_NAME, "1 1 0\n");
    testing::RecordingConsole console(113);
    EXPECT_EQ(run_program(7u, directory.path(), console), 113);
    EXPECT_EQ(console.key_reads(), 1);
    std::string countdown;
    for (int value = 100; value >= 1; --value) {
        char field[8];
        std::snprintf(field, sizeof field, "%4d", value);
        countdown += field;
    }
    const std::string& text = console.text();
    ASSERT_EQ(text.rfind(std::string(START_MESSAGE) + countdown + "\n\nResults for inputted", 0), 0u) << text;
    // Every fit gives (100, 0.01); the last line has no line end after it.
    EXPECT_EQ(text.substr(text.size() - 28), "\nt=1.0000e-002    p=  1.0000");
    // Without rows nothing can be estimated, and the run says so apart from the results.
    EXPECT_EQ(console.warnings().rfind("warning: r and t cannot both be estimated", 0), 0u) << console.warnings();
    EXPECT_TRUE(fs::exists(directory.path() / ECHO_FILE_NAME));
    EXPECT_TRUE(fs::exists(directory.path() / RESULTS_FILE_NAME));
}

// Every way the run ends before simulating: the message alone, status 1, no
// key wait, and earlier output files as they were.
TEST(RunProgram, DataProblemsEndTheRunAtOnce) {
    struct Case {
        const char* name;
        const char* data;  // nullptr: no data file
        bool echo_blocked;  // checkdata.txt replaced by a non-empty directory
        const char* message_part;
    };
    const Case cases[] = {
        {"missing", nullptr, false, "raffledata.txt"},
        {"refused", "1 1 1\n1 1 3.5 2\n", false, "field a"},
        {"echo not written", "1 1 0\n", true, "checkdata.txt"},
    };
    for (const Case& c : cases) {
        testing::TemporaryDirectory directory;
        if (c.data != nullptr) testing::write_bytes(directory.path() / DATA_FILE_NAME, c.data);
        if (c.echo_blocked) {
            fs::create_directory(directory.path() / ECHO_FILE_NAME);
            testing::write_bytes(directory.path() / ECHO_FILE_NAME / "keep", "x");
        } else {
            testing::write_bytes(directory.path() / ECHO_FILE_NAME, "earlier echo\n");
        }
        testing::write_bytes(directory.path() / RESULTS_FILE_NAME, "earlier results");
        testing::RecordingConsole console(113);
        EXPECT_EQ(run_program(7u, directory.path(), console), 1) << c.name;
        EXPECT_EQ(console.key_reads(), 0) << c.name;
        // Why the run ended goes apart from the results, to standard error.
        EXPECT_NE(console.warnings().find(c.message_part), std::string::npos) << c.name << ": " << console.warnings();
        EXPECT_EQ(console.text(), "") << c.name;
        EXPECT_EQ(testing::read_bytes(directory.path() / RESULTS_FILE_NAME), "earlier results") << c.name;
        if (!c.echo_blocked) {
            EXPECT_EQ(testing::read_bytes(directory.path() / ECHO_FILE_NAME), "earlier echo\n") << c.name;
        }
    }
}

// A results file that cannot be written: the results are still shown, a
// message names the file, the key is still awaited, and the status is 1.
// A results file that could not be written at the end (here a directory) is
// found before the replicates: the run ends after the echo with status 1,
// without a key, and the directory stays as it was.
TEST(RunProgram, AResultsFileThatCannotBeWrittenEndsTheRunBeforeTheReplicates) {
    testing::TemporaryDirectory directory;
    testing::write_bytes(directory.path() / DATA_FILE_NAME, "1 1 0\n");
    fs::create_directory(directory.path() / RESULTS_FILE_NAME);
    testing::write_bytes(directory.path() / RESULTS_FILE_NAME / "keep", "x");
    testing::RecordingConsole console(113);
    EXPECT_EQ(run_program(7u, directory.path(), console), 1);
    EXPECT_EQ(console.key_reads(), 0);
    EXPECT_EQ(console.text(), "Cannot write results.txt: " + std::generic_category().message(EISDIR) + "\n");
    EXPECT_EQ(testing::read_bytes(directory.path() / RESULTS_FILE_NAME / "keep"), "x");
}

}  // namespace
}  // namespace raffle
