// The real executable with its standard output and error sent by a shell
// into one file or one pipe, as a log is made, and into two files: in one
// file a message on standard error never runs on from the results' last
// line, which has no line end; two files get exactly what each was sent.
//
// The data file without rows (N = 0) makes a run of a few hundred
// replicates take almost no time, and gives a warning after the results.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data_parser.h"
#include "run/run_sequence.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

namespace fs = std::filesystem;

constexpr const char* WARNED_DATA = "1 1 0\n";

// Runs the program in the directory through /bin/sh with the arguments and
// the redirections; its exit status.
int run_in_shell(const fs::path& directory, const std::string& arguments, const std::string& redirections) {
    const std::string command = "cd '" + directory.string() + "' && timeout 120 '" RAFFLETEST_EXECUTABLE "' " +
                                arguments + " </dev/null " + redirections;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each message on standard error starts a line: the warning's and the seed's.
void expect_messages_at_line_starts(const std::string& output) {
    for (std::size_t at = output.find("warning: "); at != std::string::npos; at = output.find("warning: ", at + 1))
        EXPECT_TRUE(at == 0 || output[at - 1] == '\n') << "at " << at << " of\n" << output;
    const std::size_t repeat = output.rfind(" (repeat with --seed ");
    ASSERT_NE(repeat, std::string::npos) << output;
    const std::size_t seed = output.rfind("seed ", repeat);
    EXPECT_TRUE(seed == 0 || output[seed - 1] == '\n') << output;
}

struct OneFile {
    const char* name;
    const char* redirections;  // standard output and error into `log`
};

class IntoOneFile : public ::testing::TestWithParam<OneFile> {};

TEST_P(IntoOneFile, EachMessageOnStandardErrorStartsALineOfItsOwn) {
    for (const char* extra : {"", " --summary"}) {
        testing::TemporaryDirectory directory;
        testing::write_bytes(directory.path() / DATA_FILE_NAME, WARNED_DATA);
        // Seeded by the clock: the seed is told on standard error at the end.
        ASSERT_EQ(
            run_in_shell(directory.path(), std::string("--no-wait --replicates 300") + extra, GetParam().redirections),
            0);
        const std::string log = testing::read_bytes(directory.path() / "log");
        const std::string results = testing::read_bytes(directory.path() / RESULTS_FILE_NAME);
        ASSERT_FALSE(results.empty());
        ASSERT_NE(results.back(), '\n');
        EXPECT_NE(log.find(results + "\nwarning: "), std::string::npos) << log;
        expect_messages_at_line_starts(log);
        EXPECT_TRUE(log.ends_with(")\n")) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Shell, IntoOneFile,
                         ::testing::Values(OneFile{"Log", ">log 2>&1"}, OneFile{"Pipe", "2>&1 | cat >log"}),
                         [](const ::testing::TestParamInfo<OneFile>& param_info) { return param_info.param.name; });

// Two files: each gets exactly its own text, as before: standard output the
// committed console text of a run (a golden run has no warnings), and with
// warnings standard error starts with the first one; the same run into one
// file holds the two with a line end between.
TEST(IntoTwoFiles, EachGetsExactlyItsOwnText) {
    testing::TemporaryDirectory golden;
    const fs::path case_directory = fs::path(RAFFLE_SOURCE_DIR) / "tests" / "golden" / "fair_raffle";
    fs::copy_file(case_directory / DATA_FILE_NAME, golden.path() / DATA_FILE_NAME);
    std::string seed = testing::read_bytes(case_directory / "seed.txt");
    seed.erase(seed.find_last_not_of("\r\n") + 1);
    ASSERT_EQ(run_in_shell(golden.path(), "--no-wait --seed " + seed, ">out 2>err"), 0);
    EXPECT_EQ(testing::read_bytes(golden.path() / "out"), testing::read_bytes(case_directory / "console.txt"));
    EXPECT_EQ(testing::read_bytes(golden.path() / "err"), "");

    testing::TemporaryDirectory warned;
    testing::write_bytes(warned.path() / DATA_FILE_NAME, WARNED_DATA);
    const std::string arguments = "--no-wait --seed 5 --replicates 300";
    ASSERT_EQ(run_in_shell(warned.path(), arguments, ">out 2>err"), 0);
    ASSERT_EQ(run_in_shell(warned.path(), arguments, ">log 2>&1"), 0);
    const std::string out = testing::read_bytes(warned.path() / "out");
    const std::string err = testing::read_bytes(warned.path() / "err");
    EXPECT_TRUE(out.ends_with(testing::read_bytes(warned.path() / RESULTS_FILE_NAME))) << out;
    EXPECT_EQ(err.rfind("warning: ", 0), 0u) << err;
    EXPECT_EQ(testing::read_bytes(warned.path() / "log"), out + "\n" + err);
}

// With --json -, standard output holds the document alone, and the console's
// text goes to standard error: a warning there starts a line of its own too.
TEST(IntoTwoFiles, TheDocumentStaysAloneAndTheTextOnStandardErrorIsNotRunOn) {
    testing::TemporaryDirectory directory;
    testing::write_bytes(directory.path() / DATA_FILE_NAME, WARNED_DATA);
    ASSERT_EQ(run_in_shell(directory.path(), "--no-wait --seed 5 --replicates 300 --json -", ">out 2>err"), 0);
    const std::string out = testing::read_bytes(directory.path() / "out");
    const std::string err = testing::read_bytes(directory.path() / "err");
    const std::string results = testing::read_bytes(directory.path() / RESULTS_FILE_NAME);
    const nlohmann::json document = nlohmann::json::parse(out);
    EXPECT_EQ(out.front(), '{');
    EXPECT_EQ(document["seed"], 5);
    EXPECT_NE(err.find(results + "\nwarning: "), std::string::npos) << err;
}

}  // namespace
}  // namespace raffle

#endif  // _WIN32
