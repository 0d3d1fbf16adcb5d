// The raffletest executable run as a user runs it, on a terminal, and as a
// batch job runs it, without one: how it ends when the data file is missing,
// and that a completed run waits for one key whose code is the exit status, or
// ends at once with no console to read a key from.
//
// The data files here have no rows (N = 0): every fit is then trivial and a
// whole run, with all its replicates, takes almost no time.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/report.h"
#include "data/data_file.h"
#include "data/raffle_data.h"
#include "run/run_sequence.h"
#include "support/run_process.h"

namespace raffle {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using testing::run_raffletest;

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (fs::temp_directory_path() / "raffle-e2e-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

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
    std::ofstream file(directory / DATA_FILE_NAME);
    file << content;
}

constexpr const char* NO_ROWS = "1 1 0\n";

TEST(ProgramEndToEnd, MissingDataFileShowsOnlyItsMessageAndEndsWithoutAKey) {
    TemporaryDirectory directory;
    ASSERT_FALSE(directory.path().empty());

    // No key is typed: a program that waited for one would be killed by the
    // timeout and the test would fail.
    const RunResult run = run_raffletest({.directory = directory.path()});

    RaffleData data;
    CountArray n{};
    CountArray a{};
    const std::string message = load_data_set(directory.path(), data, n, a).message;
    EXPECT_NE(message.find(DATA_FILE_NAME), std::string::npos) << message;
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, as_on_terminal(message));
    EXPECT_FALSE(fs::exists(directory.path() / ECHO_FILE_NAME));
    EXPECT_FALSE(fs::exists(directory.path() / RESULTS_FILE_NAME));
}

struct KeyExit {
    const char* name;
    std::string key;
    int exit_status;
};

void PrintTo(const KeyExit& key, std::ostream* out) { *out << key.name; }

class CompletedRunOnTerminal : public ::testing::TestWithParam<KeyExit> {};

TEST_P(CompletedRunOnTerminal, EndsWithTheKeysCode) {
    TemporaryDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    write_data_file(directory.path(), NO_ROWS);

    // The helper also waits for the program's key wait, which follows the last
    // of its output: the key is typed after the whole output has appeared.
    const RunResult run = run_raffletest({.directory = directory.path(),
                                          .keys = GetParam().key,
                                          .keys_after_output = as_on_terminal(START_MESSAGE)});

    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, GetParam().exit_status);
    EXPECT_EQ(run.output.rfind(as_on_terminal(START_MESSAGE), 0), 0u) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Keys, CompletedRunOnTerminal,
                         ::testing::Values(KeyExit{"q", "q", 113}, KeyExit{"Enter", "\r", 13},
                                           KeyExit{"Esc", "\x1b", 27}, KeyExit{"CtrlC", "\x03", 3}),
                         [](const ::testing::TestParamInfo<KeyExit>& key) {
                             return std::string(key.param.name);
                         });

TEST(ProgramEndToEnd, CompletedRunWithoutTerminalEndsWithoutAKey) {
    TemporaryDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    write_data_file(directory.path(), NO_ROWS);

    const RunResult run = run_raffletest({.directory = directory.path(), .on_terminal = false});

    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output.rfind(START_MESSAGE, 0), 0u) << run.output;
}

}  // namespace
}  // namespace raffle

#endif  // _WIN32
