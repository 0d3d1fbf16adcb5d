// Whole runs with fixed seeds on small data sets, held against outputs
// committed beside them (console.txt, results.txt). The outputs were checked
// against a slow literal computation of the same runs (the disabled test
// below, run with --gtest_also_run_disabled_tests); set RAFFLE_WRITE_GOLDEN=1
// when running it to write them anew.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/data_parser.h"
#include "data/echo.h"
#include "run/data_files.h"
#include "run/run_sequence.h"
#include "support/literal_run.h"
#include "support/recording_console.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

// Each name is a directory that must hold seed.txt, the data file, console.txt and results.txt; a
// name added here goes through every TEST_P below.
const char* const kCases[] = {"fair_raffle", "weighted_raffle", "zero_exponent"};

std::filesystem::path case_directory(const std::string& name) {
    // The path leads into the source tree, so what the disabled test writes replaces the committed
    // files themselves.
    return std::filesystem::path(RAFFLE_SOURCE_DIR) / "tests" / "golden" / name;
}

std::uint32_t case_seed(const std::string& name) {
    // std::stoul stops at the first character after the digits, so a final newline in seed.txt
    // does no harm; a file that does not begin with a number throws and fails the test.
    return static_cast<std::uint32_t>(std::stoul(testing::read_bytes(case_directory(name) / "seed.txt")));
}

class Golden : public ::testing::TestWithParam<const char*> {};

TEST_P(Golden, WholeRunMatchesTheCommittedOutput) {
    const std::string name = GetParam();
    testing::TemporaryDirectory directory;
    // The run writes its results.txt into the directory it is given, so it works on a copy and
    // leaves the committed files as they are.
    std::filesystem::copy_file(case_directory(name) / DATA_FILE_NAME, directory.path() / DATA_FILE_NAME);
    testing::RecordingConsole console(113);
    const int status = run_program(RunSeed{case_seed(name)}, directory.path(), console);
    // The status expected is the number handed to the console above.
    EXPECT_EQ(status, 113);
    EXPECT_EQ(console.text(), testing::read_bytes(case_directory(name) / "console.txt"));
    EXPECT_EQ(console.warnings(), "");
    // The committed results pass through platform_text before the comparison, while the console
    // text is compared as it stands.
    EXPECT_EQ(testing::read_bytes(directory.path() / "results.txt"),
              testing::platform_text(testing::read_bytes(case_directory(name) / "results.txt")));
}

// A byte-order mark before the data, as some editors save UTF-8, changes
// nothing.
TEST_P(Golden, WholeRunWithAByteOrderMarkMatchesTheCommittedOutput) {
    const std::string name = GetParam();
    testing::TemporaryDirectory directory;
    testing::write_bytes(directory.path() / DATA_FILE_NAME,
                         "\xEF\xBB\xBF" + testing::read_bytes(case_directory(name) / DATA_FILE_NAME));
    testing::RecordingConsole console(113);
    EXPECT_EQ(run_program(RunSeed{case_seed(name)}, directory.path(), console), 113);
    EXPECT_EQ(console.text(), testing::read_bytes(case_directory(name) / "console.txt"));
    EXPECT_EQ(testing::read_bytes(directory.path() / "results.txt"),
              testing::platform_text(testing::read_bytes(case_directory(name) / "results.txt")));
}

TEST_P(Golden, DISABLED_CommittedOutputMatchesTheLiteralComputation) {
    const std::string name = GetParam();
    testing::TemporaryDirectory directory;
    std::filesystem::copy_file(case_directory(name) / DATA_FILE_NAME, directory.path() / DATA_FILE_NAME);
    DataSet data;
    // An assertion, not an expectation: without loaded data the literal run would compute, and
    // perhaps write, outputs of an empty data set.
    ASSERT_TRUE(load_data_set(directory.path(), data).loaded);
    const testing::RunOutput literal = testing::literal_run(case_seed(name), data);
    // Only the variable's presence counts, so RAFFLE_WRITE_GOLDEN=0 writes too. The comparisons
    // below then read back the files just written, no longer the earlier ones.
    if (std::getenv("RAFFLE_WRITE_GOLDEN") != nullptr) {
        testing::write_bytes(case_directory(name) / "console.txt", literal.console);
        testing::write_bytes(case_directory(name) / "results.txt", literal.results);
    }
    EXPECT_EQ(literal.console, testing::read_bytes(case_directory(name) / "console.txt"));
    EXPECT_EQ(literal.results, testing::read_bytes(case_directory(name) / "results.txt"));
}

// Tests are numbered by position in kCases, /0 being fair_raffle, so reordering the names changes
// which case a test filter selects.
INSTANTIATE_TEST_SUITE_P(SmallDataSets, Golden, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace raffle
