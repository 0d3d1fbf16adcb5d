/*
 * Checks the printed report of the tail tests to the byte, from replicate samples made by formula
 * so that the counts are known beforehand. Samples and observed estimates go through tail_tests,
 * and its counts are checked before report_text turns them into text, so a wrong count shows apart
 * from wrong formatting.
 */
#include "report/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inference/tail_tests.h"
#include "support/program_samples.h"

namespace raffle {
namespace {

struct ReportFixture {
    testing::ProgramSamples run;
    ReportFixture() {
        DataSet data;
        data.r0 = 1.5f;
        data.t0 = 0.25f;
        std::vector<double> r, t, zero_t;
        for (int i = 0; i < REPLICATES; ++i) {
            r.push_back(i * 3.0 / 100000.0);  // 0 .. 3
            t.push_back(0.7);
            zero_t.push_back(i < REPLICATES - 3 ? 0.0 : 9.0);
        }
        run = testing::program_samples(data, r, t, zero_t);
    }
};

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
    const TailTests tests = tail_tests(f.run.job, observed, f.run.samples);
    EXPECT_EQ(tests.named(R_TEST).test.tail, Tail::upper);
    // r's samples rise by 0.00003, so 1.8 is reached at i = 60000, and a replicate equal to the
    // observed value counts: 100000 - 60000 = 40000.
    EXPECT_EQ(tests.named(R_TEST).test.count, 40000);
    EXPECT_EQ(tests.named(T_TEST).test.count, 100000);  // upper tail, and every sample, 0.7, is at least 0.5
    EXPECT_EQ(tests.named(ZERO_T_TEST).test.count, 3);
    const ReportText text = report_text(f.run.job.data, tests);
    EXPECT_EQ(text.results, kResults);
    EXPECT_EQ(text.console, std::string("\n\n") + kResults);
}

}  // namespace
}  // namespace raffle
