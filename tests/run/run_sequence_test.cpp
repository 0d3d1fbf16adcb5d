// The run's phases and exit status, in process, with a recording console.
// Data files without rows make every fit trivial, so a whole run is quick.
#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "data/data_parser.h"
#include "data/echo.h"
#include "report/report.h"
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
    EXPECT_EQ(run_program(RunSeed{7u}, directory.path(), console), 113);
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
    EXPECT_EQ(console.warnings().rfind("warning: nothing to test: no row holds a trial", 0), 0u) << console.warnings();
    EXPECT_TRUE(fs::exists(directory.path() / ECHO_FILE_NAME));
    EXPECT_TRUE(fs::exists(directory.path() / RESULTS_FILE_NAME));
}

// Every way the run ends before simulating: the message alone, status 1, no
// key wait, and earlier output files as they were.
TEST(RunProgram, DataProblemsEndTheRunAtOnce) {
    struct Case {
        const char* name;
        const char* data;   // nullptr: no data file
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
        EXPECT_EQ(run_program(RunSeed{7u}, directory.path(), console), 1) << c.name;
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
    EXPECT_EQ(run_program(RunSeed{7u}, directory.path(), console), 1);
    EXPECT_EQ(console.key_reads(), 0);
    EXPECT_EQ(console.text(), "Cannot write results.txt: " + std::generic_category().message(EISDIR) + "\n");
    EXPECT_EQ(testing::read_bytes(directory.path() / RESULTS_FILE_NAME / "keep"), "x");
}

// The results of a quiet run of `replicates` replicates on the data.
struct QuietRun {
    std::string results;
    std::string warnings;
};
QuietRun quiet_run(const std::string& data, std::uint32_t seed, int replicates,
                   std::optional<GeneratorKind> generator = std::nullopt) {
    testing::TemporaryDirectory directory;
    testing::write_bytes(directory.path() / DATA_FILE_NAME, data);
    RunRequest request;
    request.seed = RunSeed{seed};
    request.directory = directory.path();
    request.plan.replicates = replicates;
    request.generator = generator;
    request.wait_for_key = false;
    testing::RecordingConsole console(0);
    EXPECT_EQ(run_program(request, console), 0);
    return {testing::read_bytes(directory.path() / RESULTS_FILE_NAME), console.warnings()};
}

double t_test_p(const std::string& results) {
    const std::size_t line = results.find("\nt=");
    return std::stod(results.substr(results.find("p=", line) + 2));
}

// A row with p = 1e-6 and 10^6 trials: the classic source simulates it at
// 1/32768 and the t test rejects a true null; the default turns to the
// precise source, says so, and the t test's p is near 0.5.
TEST(RunProgram, CoarseProbabilitiesTurnTheRunToThePreciseSource) {
    const std::string data = "1 1 2\n1 1 501 499\n0.001 1000 1 999999\n";
    const QuietRun chosen = quiet_run(data, 3, 1000);
    EXPECT_EQ(chosen.warnings.rfind("note: the precise source is used: row 2's probability 1e-06", 0), 0u)
        << chosen.warnings;
    EXPECT_GT(t_test_p(chosen.results), 0.3) << chosen.results;
    EXPECT_LT(t_test_p(chosen.results), 0.7) << chosen.results;

    const QuietRun classic = quiet_run(data, 3, 1000, GeneratorKind::classic);
    EXPECT_EQ(classic.warnings.find("note:"), std::string::npos);
    EXPECT_EQ(t_test_p(classic.results), 0.0) << classic.results;
}

// The model depends on x / y alone: the example with every quantity scaled
// by 10^k gives the same results, where x^t or y^t leave the double range
// (t0 = 10) as elsewhere, with either source.
TEST(RunProgram, ScalingEveryQuantityLeavesTheResultsAsTheyAre) {
    const int quantities[12][2] = {{20, 20}, {35, 15}, {10, 30}, {50, 25}, {12, 48}, {40, 40},
                                   {60, 20}, {15, 45}, {25, 50}, {70, 30}, {30, 10}, {45, 60}};
    const int counts[12][2] = {{14, 16}, {25, 9},  {6, 22},  {31, 14}, {7, 33}, {18, 21},
                               {34, 8},  {10, 27}, {13, 29}, {37, 15}, {19, 6}, {22, 31}};
    const auto scaled = [&](const std::string& exponent) {
        std::string text = "1 10 12\n";
        for (int i = 0; i < 12; ++i)
            text += std::to_string(quantities[i][0]) + "e" + exponent + " " + std::to_string(quantities[i][1]) + "e" +
                    exponent + " " + std::to_string(counts[i][0]) + " " + std::to_string(counts[i][1]) + "\n";
        return text;
    };
    for (const std::optional<GeneratorKind> generator :
         {std::optional<GeneratorKind>{}, std::optional{GeneratorKind::precise}}) {
        const QuietRun plain = quiet_run(scaled("0"), 11, 2000, generator);
        for (const char* exponent : {"-30", "-10", "10", "30"}) {
            const QuietRun run = quiet_run(scaled(exponent), 11, 2000, generator);
            EXPECT_EQ(run.results, plain.results) << "10^" << exponent << (generator ? " precise" : "");
            EXPECT_EQ(run.warnings, plain.warnings);
        }
    }
}

}  // namespace
}  // namespace raffle
