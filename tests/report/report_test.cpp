/*
 * Compares the report with literal text, using samples simple enough for each tail count to be
 * worked out by hand before the formatting is checked.
 */
#include "report/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inference/tail_tests.h"

namespace raffle {
namespace {

struct ReportFixture {
    DataSet data;
    ReferenceSamples samples;
    ReportFixture() {
        data.r0 = 1.5f;
        data.t0 = 0.25f;
        for (int i = 0; i < REPLICATES; ++i) {
            // The values rise in steps of 0.00003, so 1.8 is reached at i = 60000, and 60000 to
            // 99999 make the 40000 counted below, p = 0.4.
            samples.inputted_r_samples.push_back(i * 3.0 / 100000.0);  // 0 .. 3
            samples.inputted_t_samples.push_back(0.7);
            // Three values of 9.0 give p = 0.00003, which four decimals show as 0.0000.
            samples.zero_t_samples.push_back(i < REPLICATES - 3 ? 0.0 : 9.0);
        }
    }
};

// There is no newline after the last line, and the comparison would notice one.
const char* const kResults =
    "Results for inputted null hypothesis of r=  1.5000 and t=  0.2500\n"
    "r=1.8000e+000    p=  0.4000\n"
    "t=5.0000e-001    p=  1.0000\n"
    "\n"
    "Results for null hypothesis of r=  1.5000 and t=0\n"
    "t=5.0000e-001    p=  0.0000";

TEST(Report, ConsoleAndResultsFileByteForByte) {
    const ReportFixture f;
    Estimates observed;
    observed.r = 1.8;
    observed.t = 0.5;
    const TailTests tests = tail_tests(f.data, observed, f.samples);
    EXPECT_EQ(tests.r_test.tail, Tail::upper);
    EXPECT_EQ(tests.r_test.count, 40000);
    EXPECT_EQ(tests.t_test.count, 100000);  // upper tail, and every sample, 0.7, is at least 0.5
    EXPECT_EQ(tests.zero_t_test.count, 3);
    const ReportText text = report_text(f.data, tests);
    EXPECT_EQ(text.results, kResults);
    EXPECT_EQ(text.console, std::string("\n\n") + kResults);
}

}  // namespace
}  // namespace raffle
