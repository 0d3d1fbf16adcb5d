/*
 * Checks which warnings a run gives and how they are worded. Small data sets are written as data
 * file text, parsed, fitted on their observed counts and handed to collect_warnings together with
 * a summary of the replicates' fits that the test makes up, so no replicate is ever simulated. The
 * table test compares the kinds of warnings alone, while the later tests look at the counts, row
 * numbers and text that each warning carries.
 */
#include "analysis/run_warnings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "estimate/fit.h"
#include "support/data_sets.h"

namespace raffle {
namespace {

// The default summary stands for 100000 replicates with two fits each, none of them stopped by the
// limit. A test passes its own summary to change the number of stopped fits.
std::vector<RunWarning> warnings_for(const DataSet& data, const Estimates& observed,
                                     const ReplicateSummary& replicates = {200000, 0}) {
    const LikelihoodModel model(data);
    return collect_warnings(model, observed, observed_statistics(model, observed), replicates, 100000);
}

// Unlike warnings_for, it fits the observed counts itself and keeps only the kinds, in the order
// collect_warnings returns them. The table compares whole vectors, so a change of that order fails
// the cases with two warnings.
std::vector<WarningKind> kinds_for(const DataSet& data) {
    const LikelihoodModel model(data);
    const Estimates observed = Fitter(model).fit(observed_counts(data));
    std::vector<WarningKind> kinds;
    for (const RunWarning& warning :
         collect_warnings(model, observed, observed_statistics(model, observed), {200000, 0}, 100000))
        kinds.push_back(warning.kind);
    return kinds;
}

using Kinds = std::vector<WarningKind>;

TEST(RunWarnings, EachDegenerateDataSetGivesItsWarningAndWellPosedDataNone) {
    struct Case {
        const char* name;
        const char* data;
        Kinds expected;
    };
    // Each data string is a whole data file: r0, t0 and the row count, then x, y and two counts
    // for each row. The last two cases lie on either side of 4294967296 draws: 24000 trials under
    // two nulls in 100000 replicates take 4800000000 draws, while 21474 trials take 4294800000,
    // and a single trial more would pass the mark.
    const Case cases[] = {
        {"well posed", "1 1 5\n1 1 11 9\n2 1 17 7\n1 2.5 6 16\n3 1.5 14 8\n0.5 2 4 15\n", {}},
        {"well posed, large", "1 1 3\n1 3 240 760\n2 2 510 490\n5 1 830 170\n", {}},
        {"zero x with successes", "1 1 3\n0 5 1 0\n2 3 4 5\n1 4 2 6\n", {WarningKind::zero_quantity_rows}},
        {"both quantities zero", "1 1 3\n2 3 4 5\n0 0 1 0\n1 4 2 6\n", {WarningKind::zero_quantity_rows}},
        {"no rows", "1 1 0\n", {WarningKind::not_identifiable}},
        {"one row", "1 1 1\n2 1 5 5\n", {WarningKind::not_identifiable}},
        {"one row with trials", "1 1 3\n2 1 5 5\n1 3 0 0\n4 1 0 0\n", {WarningKind::not_identifiable}},
        {"every ratio equal", "1 1 3\n1 2 3 7\n2 4 5 5\n3 6 1 9\n", {WarningKind::not_identifiable}},
        {"every first count zero", "1 1 3\n1 2 0 7\n2 1 0 5\n3 1 0 9\n", {WarningKind::all_first_counts_zero}},
        {"every second count zero", "1 1 3\n1 2 7 0\n2 1 5 0\n3 1 9 0\n", {WarningKind::all_second_counts_zero}},
        // t runs off so slowly that the observed fit meets the limit first.
        {"separated", "1 1 3\n1 2 0 7\n2 1 4 3\n3 1 9 0\n",
         {WarningKind::fits_stopped_by_limit, WarningKind::separated_by_ratio}},
        {"no effect of the quantities", "1 1 2\n1 2 5 5\n2 1 5 5\n", {WarningKind::t_at_zero}},
        {"effect in the other direction", "1 1 2\n1 2 8 2\n2 1 2 8\n",
         {WarningKind::t_at_zero, WarningKind::t_negative}},
        // Fits that end at t near 1e-10, where the likelihood's difference
        // from t = 0 was above the fit's tolerance, so that a check of it
        // saw no edge.
        {"at the edge, steep slope", "1 1 2\n5.9 5.5 4 1\n4.3 0.7 30 29\n",
         {WarningKind::t_at_zero, WarningKind::t_negative}},
        {"at the edge, four rows", "1 1 4\n5.7 3 26 24\n3.7 2 7 5\n5.4 1.7 5 6\n2.7 0.9 23 30\n",
         {WarningKind::t_at_zero, WarningKind::t_negative}},
        // Two rows with almost the same ratio: the search stops on the ridge
        // far from the maximum at (1, 0).
        {"ridge", "1 1 2\n10 20 5 5\n10 20.01 5 5\n", {WarningKind::t_at_zero, WarningKind::fit_below_maximum}},
        {"overdispersed", "1 1 8\n1 1 45 5\n1 1 5 45\n2 1 40 10\n2 1 20 30\n1 2 30 20\n1 2 3 47\n3 1 48 2\n1 3 25 25\n",
         {WarningKind::overdispersed}},
        {"random stream wraps", "1 1 3\n1 2 3000 5000\n2 1 5000 3000\n1 1 4000 4000\n",
         {WarningKind::random_stream_wraps}},
        {"just within the period", "1 1 3\n1 2 3000 5000\n2 1 5000 3000\n1 1 2737 2737\n", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kinds_for(testing::data_set(c.data)), c.expected) << c.name;
    }
}

TEST(RunWarnings, FitsStoppedByTheLimitAreCountedWithTheObservedFit) {
    const DataSet data = testing::data_set("1 1 3\n1 2 3 7\n2 1 5 5\n3 1 6 4\n");
    const LikelihoodModel model(data);
    Estimates observed = Fitter(model).fit(observed_counts(data));
    ASSERT_FALSE(observed.stopped_by_limit);
    EXPECT_TRUE(warnings_for(data, observed).empty());

    // The flag is set by hand because this well-posed data converges, as the assertion above makes
    // sure.
    observed.stopped_by_limit = true;
    const std::vector<RunWarning> warnings = warnings_for(data, observed, {200000, 41});
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].kind, WarningKind::fits_stopped_by_limit);
    // The observed fit is added to both numbers: 41 + 1 stopped among 200000 + 1 fits.
    EXPECT_EQ(warnings[0].count, 42u);
    EXPECT_EQ(warnings[0].total, 200001u);
    EXPECT_EQ(warning_text(warnings[0]),
              "warning: 42 of 200001 fits stopped at the limit of " + std::to_string(MAX_SEARCH_EVALUATIONS) +
                  " evaluations before meeting the tolerance, the fit of the observed counts among them;"
                  " their estimates are where the search stood\n");
}

TEST(RunWarnings, LinesNameTheRowsAndTheDraws) {
    std::string rows = "1 1 14\n";
    // Even i writes a zero first quantity, and rows are numbered from 1 in the warning, so i = 0,
    // 2, 4 become rows 1, 3, 5.
    for (int i = 0; i < 14; ++i) rows += i % 2 == 0 ? "0 2 1 1\n" : "1 3 1 1\n";
    // Empty estimates will do, since only the warning drawn from the rows themselves is looked at.
    const std::vector<RunWarning> zero_warnings = warnings_for(testing::data_set(rows), {});
    ASSERT_FALSE(zero_warnings.empty());
    EXPECT_EQ(zero_warnings[0].rows, (std::vector<int>{1, 3, 5, 7, 9, 11, 13}));
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the line.
    EXPECT_EQ(warning_text(zero_warnings[0]).rfind("warning: rows 1, 3, 5, 7, 9, 11, 13 have a zero quantity", 0), 0u);

    DataSet longer = testing::data_set("1 1 3\n1 2 3 7\n2 1 5 5\n3 1 6 4\n");
    longer.fields_after_rows = 5;
    const std::vector<RunWarning> longer_warnings = warnings_for(longer, Fitter(LikelihoodModel(longer)).fit(observed_counts(longer)));
    ASSERT_EQ(longer_warnings.size(), 1u);
    EXPECT_EQ(warning_text(longer_warnings[0]),
              "warning: the data file holds 5 more fields after the 3 rows its header declares; they are not "
              "read, so if N is meant to count them, the run has left them out\n");

    const std::vector<RunWarning> wide_warnings =
        warnings_for(testing::data_set("1 1 2\n1 2 15000 15000\n2 1 1 0\n"), {});
    ASSERT_EQ(wide_warnings.back().kind, WarningKind::random_stream_wraps);
    // The rows hold 30000 + 1 trials, drawn under two nulls in 100000 replicates, which makes
    // 6000200000. The ull suffixes keep the product out of 32-bit arithmetic, where it would not
    // fit.
    EXPECT_EQ(wide_warnings.back().count, 2ull * 30001ull * 100000ull);
    EXPECT_NE(warning_text(wide_warnings.back()).find("6000200000 random draws"), std::string::npos);
    EXPECT_NE(warning_text(wide_warnings.back()).find("4294967296"), std::string::npos);
}

// 2^33 trials a replicate under two nulls, 2^31 replicates: more draws than
// 64 bits count, counted as the most they can hold rather than wrapped.
TEST(RunWarnings, DrawsBeyondSixtyFourBitsAreCountedAsTheMost) {
    // Each row's total is 2147483647, the largest a 32-bit count holds. The four rows make
    // 8589934588 trials, and twice that times 2147483647 is about 3.7e19, above the 1.8e19 that 64
    // bits can count.
    const DataSet data = testing::data_set(
        "1 1 4\n1 2 1073741823 1073741824\n2 1 1073741824 1073741823\n1 1 1073741823 1073741824\n"
        "3 1 1073741824 1073741823\n");
    const LikelihoodModel model(data);
    const Estimates observed = Fitter(model).fit(observed_counts(data));
    const std::vector<RunWarning> warnings =
        collect_warnings(model, observed, observed_statistics(model, observed), {}, 2147483647);
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back().kind, WarningKind::random_stream_wraps);
    EXPECT_EQ(warnings.back().count, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace raffle
