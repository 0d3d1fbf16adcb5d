// The real executable on data whose maximum lies at a boundary of t: t-hat at
// 0 on three rows of a few trials, where many replicates sit at 0 too, and
// counts separated by the ratio. The reference is computed here: each
// replicate's counts drawn again by the literal simulation from the classic
// source's seed (replicate by replicate, under (r0, 0) and then (r0, t0), as
// the program draws them), classed by the rows themselves and, where they
// are not separated, by the tests' own Newton fit with t free of sign; the
// p's printed must be the shares of the replicates of the observation's
// class.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/data_parser.h"
#include "run/data_files.h"
#include "run/run_sequence.h"
#include "simulate/random_source.h"
#include "support/data_sets.h"
#include "support/literal_simulation.h"
#include "support/newton_fit.h"
#include "support/run_process.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

using nlohmann::json;

constexpr int REPLICATES = 2000;
constexpr std::uint32_t SEED = 1234;

enum class Place { interior, at_zero, separated };

// Where the counts' maximum over t >= 0 lies, found from the rows.
Place place_of(const DataSet& data, const std::vector<std::int32_t>& k) {
    double lowest_a = 1e300, highest_b = -1e300, highest_a = -1e300, lowest_b = 1e300;
    long a = 0, n = 0;
    for (std::size_t i = 0; i < data.rows.size(); ++i) {
        const double ratio = static_cast<double>(data.rows[i].x) / data.rows[i].y;
        const int trials = data.rows[i].n;
        if (k[i] > 0) lowest_a = std::min(lowest_a, ratio), highest_a = std::max(highest_a, ratio);
        if (k[i] < trials) highest_b = std::max(highest_b, ratio), lowest_b = std::min(lowest_b, ratio);
        a += k[i];
        n += trials;
    }
    if (a == 0 || a == n) return Place::at_zero;  // flat in t: no rise from t = 0
    if (highest_b <= lowest_a) return Place::separated;
    if (highest_a <= lowest_b) return Place::at_zero;  // separated the other way
    return testing::newton_fit(data, k).t > 1e-9 ? Place::interior : Place::at_zero;
}

struct Shares {
    int zero_t[3] = {0, 0, 0};    // replicates under (r0, 0) in each place
    int inputted[3] = {0, 0, 0};  // under (r0, t0)
};

Shares reference_shares(const DataSet& data) {
    RandomSource random;
    seed_random(random, SEED);
    std::vector<std::int32_t> k(data.rows.size());
    Shares shares;
    for (int m = 0; m < REPLICATES; ++m) {
        testing::literal_simulate_counts(data, data.r0, 0.0f, random, k);
        ++shares.zero_t[static_cast<int>(place_of(data, k))];
        testing::literal_simulate_counts(data, data.r0, data.t0, random, k);
        ++shares.inputted[static_cast<int>(place_of(data, k))];
    }
    return shares;
}

struct Printed {
    json report;
    std::string results;
    std::string output;
};

Printed run_on(const std::string& text) {
    testing::TemporaryDirectory directory;
    testing::write_bytes(directory.path() / DATA_FILE_NAME, text);
    const testing::RunResult run = testing::run_raffletest(
        {.directory = directory.path(),
         .on_terminal = false,
         .arguments = {"--no-wait", "--seed", std::to_string(SEED), "--replicates", std::to_string(REPLICATES),
                       "--threads", "3", "--generator", "classic", "--json", "report.json", "--summary"}});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    return {json::parse(testing::read_bytes(directory.path() / "report.json")),
            testing::read_bytes(directory.path() / RESULTS_FILE_NAME), run.output};
}

const json& test_named(const json& report, const std::string& name) {
    for (const json& test : report["tests"])
        if (test["name"] == name) return test;
    throw std::out_of_range(name);
}

// The t lines' p's of results.txt, in order: the t test's, the zero-t test's.
std::vector<double> printed_t_p(const std::string& results) {
    std::vector<double> found;
    for (std::size_t line = results.find("\nt="); line != std::string::npos; line = results.find("\nt=", line + 1)) {
        const std::size_t p = results.find("p=", line);
        if (p != std::string::npos) found.push_back(std::stod(results.substr(p + 2)));
    }
    return found;
}

TEST(BoundaryEndToEnd, TAtZeroCountsTheReplicatesAtZeroAsTies) {
    const std::string text = "1 1 3\n1 2 2 2\n2 1 2 2\n3 1 1 3\n";
    const DataSet data = testing::data_set(text);
    ASSERT_EQ(place_of(data, observed_counts(data)), Place::at_zero);
    const Shares shares = reference_shares(data);
    const int at_zero = shares.inputted[static_cast<int>(Place::at_zero)];
    // Enough replicates at 0 that the search's noise could decide the count.
    ASSERT_GT(at_zero, REPLICATES / 10);

    const Printed printed = run_on(text);
    EXPECT_EQ(printed.report["observed"]["fit_class"], "at_zero");
    const json& t = test_named(printed.report, "t");
    EXPECT_EQ(t["tail"], "lower");
    EXPECT_EQ(t["count"], at_zero);
    EXPECT_EQ(t["ties"], at_zero);
    EXPECT_EQ(t["p"], static_cast<double>(at_zero) / REPLICATES);
    const json& zero = test_named(printed.report, "t_zero");
    EXPECT_EQ(zero["p"], 1.0);
    EXPECT_EQ(zero["ties"], shares.zero_t[static_cast<int>(Place::at_zero)]);
    EXPECT_EQ(test_named(printed.report, "r").count("ties"), 0u);

    const std::vector<double> p = printed_t_p(printed.results);
    ASSERT_EQ(p.size(), 2u) << printed.results;
    EXPECT_NEAR(p[0], static_cast<double>(at_zero) / REPLICATES, 1e-4);
    EXPECT_EQ(p[1], 1.0);
    EXPECT_NE(printed.output.find("note: the likelihood of the observed counts is highest at t = 0"), std::string::npos)
        << printed.output;
    EXPECT_NE(printed.output.find("t " + std::to_string(at_zero) + " of " + std::to_string(REPLICATES)),
              std::string::npos)
        << printed.output;
    EXPECT_NE(printed.output.find("At the boundary: the likelihood"), std::string::npos) << printed.output;
}

TEST(BoundaryEndToEnd, SeparatedCountsCountTheSeparatedReplicatesAsTies) {
    const std::string text = "1 1 3\n1 2 0 4\n2 1 3 0\n3 1 5 0\n";
    const DataSet data = testing::data_set(text);
    ASSERT_EQ(place_of(data, observed_counts(data)), Place::separated);
    const Shares shares = reference_shares(data);
    const int separated = shares.inputted[static_cast<int>(Place::separated)];
    const int separated_at_zero_t = shares.zero_t[static_cast<int>(Place::separated)];
    ASSERT_GT(separated, REPLICATES / 10);

    const Printed printed = run_on(text);
    EXPECT_EQ(printed.report["observed"]["fit_class"], "separated");
    const json& t = test_named(printed.report, "t");
    EXPECT_EQ(t["tail"], "upper");
    EXPECT_EQ(t["count"], separated);
    EXPECT_EQ(t["ties"], separated);
    const json& zero = test_named(printed.report, "t_zero");
    EXPECT_EQ(zero["count"], separated_at_zero_t);
    EXPECT_EQ(zero["p"], static_cast<double>(separated_at_zero_t) / REPLICATES);

    const std::vector<double> p = printed_t_p(printed.results);
    ASSERT_EQ(p.size(), 2u) << printed.results;
    EXPECT_NEAR(p[0], static_cast<double>(separated) / REPLICATES, 1e-4);
    EXPECT_NEAR(p[1], static_cast<double>(separated_at_zero_t) / REPLICATES, 1e-4);
    EXPECT_NE(printed.output.find("note: the observed counts are separated by the ratio x/y"), std::string::npos)
        << printed.output;
}

}  // namespace
}  // namespace raffle

#endif
