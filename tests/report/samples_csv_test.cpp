#include "report/samples_csv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_samples.h"

namespace raffle {
namespace {

// A header, one line per rank, and values that read back as the same
// doubles: the samples of the tests r, t and t_zero, whatever else the run
// drew (the likelihood ratios and the free-r test's sample are not written).
TEST(SamplesCsv, OneLinePerRankWithValuesThatReadBackExactly) {
    const std::vector<std::vector<double>> columns = {
        {0.1, 1.0 / 3.0, 2e-300}, {0.0, 1.0, 123456.789}, {5e-324, 0.7, 1e300}};
    DataSet data;
    data.r0 = 1.0f;
    data.t0 = 1.0f;
    for (const bool free_r_test : {false, true}) {
        const testing::ProgramSamples run =
            testing::program_samples(data, columns[0], columns[1], columns[2],
                                     free_r_test ? std::optional<std::vector<double>>({9.0, 9.0, 9.0}) : std::nullopt,
                                     std::vector<double>{7.0, 7.0, 7.0});
        const std::string text = samples_csv(tail_tests(run.job, {}, run.samples), run.samples);
        EXPECT_EQ(text.rfind("r_under_null,t_under_null,t_under_zero_null\n0.1,0,5e-324\n", 0), 0u);

        std::istringstream lines(text);
        std::string line;
        std::getline(lines, line);
        for (std::size_t rank = 0; rank < 3; ++rank) {
            ASSERT_TRUE(std::getline(lines, line));
            std::istringstream cells(line);
            std::string cell;
            for (const std::vector<double>& sample : columns) {
                ASSERT_TRUE(std::getline(cells, cell, ','));
                EXPECT_EQ(std::strtod(cell.c_str(), nullptr), sample[rank]) << line;
            }
            EXPECT_FALSE(std::getline(cells, cell, ',')) << line;
        }
        EXPECT_FALSE(std::getline(lines, line));
    }
}

}  // namespace
}  // namespace raffle
