/*
 * Passes samples with chosen tails and the observed estimates r = 1.8 and t = 0.5 through
 * report_estimates and compares console and results file with one expected text, also when the
 * target directory does not exist.
 */
#include "analysis/report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/recording_console.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

struct ReportFixture {
    RaffleData data;
    std::unique_ptr<ReferenceSamples> samples = std::make_unique<ReferenceSamples>();
    ReportFixture() {
        data.r0 = 1.5f;
        data.t0 = 0.25f;
        for (int i = 0; i < REPLICATES; ++i) {
            const auto entry = static_cast<std::size_t>(i);
            samples->inputted_r_samples[entry] = i * 3.0 / 100000.0;  // 0 .. 3
            samples->inputted_t_samples[entry] = 0.7;
            samples->zero_t_samples[entry] = i < REPLICATES - 3 ? 0.0 : 9.0;
        }
    }
};

// With 100000 replicates, the r entries reach 1.8 from i = 60000 on, which leaves 40000 and p =
// 0.4000. The t entries under the inputted null are 0.7, above 0.5, so p = 1.0000. Under t = 0
// just three entries exceed 0.5, and 0.00003 rounds to 0.0000.
const char* const kResults =
    "Results for inputted null hypothesis of r=  1.5000 and t=  0.2500\n"
    "r=1.8000e+000    p=  0.4000\n"
    "t=5.0000e-001    p=  1.0000\n"
    "\n"
    "Results for null hypothesis of r=  1.5000 and t=0\n"
    "t=5.0000e-001    p=  0.0000";

TEST(ReportEstimates, ConsoleAndResultsFileByteForByte) {
    ReportFixture f;
    testing::TemporaryDirectory directory;
    testing::write_bytes(directory.path() / RESULTS_FILE_NAME, "an earlier run\n");
    testing::RecordingConsole console;
    const ReportOutcome outcome =
        report_estimates(f.data, 1.8, 0.5, *f.samples, directory.path(), console);
    EXPECT_TRUE(outcome.results_written);
    // Only the console text starts with two line ends; the file has none and uses the platform's
    // line ends.
    EXPECT_EQ(console.text(), std::string("\n\n") + kResults);
    EXPECT_EQ(testing::read_bytes(directory.path() / RESULTS_FILE_NAME), testing::platform_text(kResults));
}

TEST(ReportEstimates, AResultsFileThatCannotBeWrittenIsReportedAfterTheResults) {
    ReportFixture f;
    testing::TemporaryDirectory directory;
    testing::RecordingConsole console;
    const ReportOutcome outcome =
        report_estimates(f.data, 1.8, 0.5, *f.samples, directory.path() / "missing", console);
    EXPECT_FALSE(outcome.results_written);
    EXPECT_NE(outcome.message.find("results.txt"), std::string::npos);
    EXPECT_EQ(console.text(), std::string("\n\n") + kResults);
}

}  // namespace
}  // namespace raffle
