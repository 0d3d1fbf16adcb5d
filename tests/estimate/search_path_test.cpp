// The program's search against the literal search of the tests
// (support/literal_simplex.h), step for step: on the same objective both must
// make the same number of evaluations and end with the same simplex, to the
// bit. Any change to a coefficient, a comparison or the bookkeeping of the
// program's search shows here, even where the estimates it prints would not
// move.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "estimate/fit.h"
#include "simulate/count_simulation.h"
#include "support/data_sets.h"
#include "support/literal_simplex.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Fits the counts with the program and with the literal search; returns a
// description of the first difference, or "".
std::string compare_search(Fitter& fitter, const Counts& counts) {
    const Estimates estimates = fitter.fit(counts);
    const Simplex& program = fitter.last_search();
    const LogLikelihoodTerms& terms = fitter.terms();
    const testing::LiteralSearch literal = testing::literal_simplex_search(
        [&](double r, double t) { return -log_likelihood_ratio(terms, r, t); },
        [&](double worst, double best) { return likelihood_relative_spread(-worst, -best, terms.log_reference); },
        FIT_TOLERANCE, MAX_SEARCH_EVALUATIONS);
    if (program.evaluations != literal.evaluations)
        return "evaluations " + std::to_string(program.evaluations) + " against " + std::to_string(literal.evaluations);
    if (estimates.stopped_by_limit != literal.stopped_by_limit) return "stopped by the limit";
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j)
            if (!same_bits(program.vertices[i][j], literal.vertex[i][j])) return "vertex " + std::to_string(i);
        if (!same_bits(program.values[i], literal.value[i]) &&
            !(std::isnan(program.values[i]) && std::isnan(literal.value[i])))
            return "value " + std::to_string(i);
    }
    return "";
}

std::string golden_data(const char* name) {
    return testing::read_bytes(std::filesystem::path(RAFFLE_SOURCE_DIR) / "tests" / "golden" / name / "raffledata.txt");
}

struct PathCase {
    const char* name;
    std::string data;
};

// Each data set's observed counts and 150 replicates under each null.
TEST(SearchPath, TheProgramsSearchTakesTheLiteralSearchsPathToTheBit) {
    const PathCase cases[] = {
        {"fair_raffle", golden_data("fair_raffle")},
        {"weighted_raffle", golden_data("weighted_raffle")},
        {"zero_exponent", golden_data("zero_exponent")},
        {"example", testing::read_bytes(std::filesystem::path(RAFFLE_SOURCE_DIR) / "examples" / "raffledata.txt")},
        {"no rows", "1 1 0\n"},
        {"zero quantities", "1 1 3\n0 5 1 0\n2 3 4 5\n0 0 1 1\n"},
        {"separated", "1 1 3\n1 2 0 7\n2 1 4 3\n3 1 9 0\n"},
        {"large quantities", "1 1 2\n3000 1 5 5\n1 2000 4 0\n"},
        {"ridge", "1 1 2\n10 20 5 5\n10 20.01 5 5\n"},
        {"few trials", "0.5 2 4\n1 3 1 0\n2 1 0 2\n5 1 1 1\n1 4 0 1\n"},
    };
    long fits = 0;
    for (const PathCase& c : cases) {
        const DataSet data = testing::data_set(c.data);
        const LikelihoodModel model(data);
        Fitter fitter(model);
        ASSERT_EQ(compare_search(fitter, observed_counts(data)), "") << c.name << ", observed";
        const SimulationRows zero_null = simulation_rows(data, data.r0, 0.0f);
        const SimulationRows inputted_null = simulation_rows(data, data.r0, data.t0);
        RandomSource random;
        seed_random(random, 99u);
        Counts counts(data.rows.size());
        for (int m = 0; m < 300; ++m) {
            simulate_counts(m % 2 == 0 ? zero_null : inputted_null, random, counts);
            ASSERT_EQ(compare_search(fitter, counts), "") << c.name << ", replicate fit " << m;
            ++fits;
        }
    }
    RecordProperty("fits", std::to_string(fits));
}

}  // namespace
}  // namespace raffle
