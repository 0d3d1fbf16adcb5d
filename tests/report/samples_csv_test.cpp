/*
 * Writes three small samples as CSV, checks the opening text literally, then parses every cell
 * back and compares it with its source.
 */
#include "report/samples_csv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace raffle {
namespace {

// A header, one line per rank, and values that read back as the same doubles.
TEST(SamplesCsv, OneLinePerRankWithValuesThatReadBackExactly) {
    // One third has no finite decimal form and 5e-324 is the smallest positive double, so digits
    // dropped in writing would show.
    const ReferenceSamples samples{{0.1, 1.0 / 3.0, 2e-300}, {0.0, 1.0, 123456.789}, {5e-324, 0.7, 1e300}};
    EXPECT_EQ(samples_csv(samples).rfind("r_under_null,t_under_null,t_under_zero_null\n0.1,0,5e-324\n", 0), 0u);

    std::istringstream lines(samples_csv(samples));
    std::string line;
    // Skips the header, already checked above.
    std::getline(lines, line);
    for (std::size_t rank = 0; rank < 3; ++rank) {
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream cells(line);
        std::string cell;
        for (const std::vector<double>* sample :
             {&samples.inputted_r_samples, &samples.inputted_t_samples, &samples.zero_t_samples}) {
            ASSERT_TRUE(std::getline(cells, cell, ','));
            // Exact equality is intended; a tolerance would hide lost digits.
            EXPECT_EQ(std::strtod(cell.c_str(), nullptr), (*sample)[rank]) << line;
        }
    }
    EXPECT_FALSE(std::getline(lines, line));
}

}  // namespace
}  // namespace raffle
