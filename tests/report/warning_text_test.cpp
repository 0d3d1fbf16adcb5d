/*
 * Checks which warnings are collected for a run and the text each one is turned into. Some tests
 * fit a small data set, change the fit or the data so that one condition holds, and pass the
 * result through collect_warnings to warning_text. The others fill a RunWarning by hand and check
 * the wording alone. Changes to a fit must come before its observed statistics are taken, because
 * both the fit and those statistics go into collect_warnings.
 */
#include "report/warning_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "estimate/fit.h"
#include "estimate/simplex.h"
#include "inference/observed_statistics.h"
#include "support/data_sets.h"

namespace raffle {
namespace {

// Collects the warnings of a run whose observed estimates are the caller's, so a test can mark a
// fit as stopped or pass empty estimates. The default summary has 200000 replicate fits, none of
// them stopped.
std::vector<RunWarning> warnings_for(const DataSet& data, const Estimates& observed,
                                     const ReplicateSummary& replicates = {200000, 0, GeneratorKind::classic, 2}) {
    const LikelihoodModel model(data);
    ObservedFit fit = fit_observed(model);
    // Only the estimates are replaced; the rest of the fit stays as fit_observed made it. This has
    // to come before observed_statistics reads the fit.
    fit.estimates = observed;
    // The last argument enters the count of random draws, which the wide data set below works out
    // with its numbers.
    return collect_warnings(fit, observed_statistics(fit), replicates, 100000);
}

TEST(WarningText, FitsStoppedByTheLimitAreCountedWithTheObservedFit) {
    const DataSet data = testing::data_set("1 1 3\n1 2 3 7\n2 1 5 5\n3 1 6 4\n");
    const LikelihoodModel model(data);
    Estimates observed = Fitter(model).fit(observed_counts(data));
    // The fit must end by itself and give no warning, so that the one warning below can come only
    // from the flag and the 41 stopped replicates set next.
    ASSERT_FALSE(observed.stopped_by_limit);
    EXPECT_TRUE(warnings_for(data, observed).empty());

    observed.stopped_by_limit = true;
    const std::vector<RunWarning> warnings = warnings_for(data, observed, {200000, 41});
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].kind, WarningKind::fits_stopped_by_limit);
    // The observed fit counts on both sides: 41 stopped replicates and itself make 42, out of
    // 200000 + 1 fits.
    EXPECT_EQ(warnings[0].count, 42u);
    EXPECT_EQ(warnings[0].total, 200001u);
    EXPECT_EQ(warning_text(warnings[0]),
              "warning: 42 of 200001 fits stopped at the limit of " + std::to_string(MAX_SEARCH_EVALUATIONS) +
                  " evaluations before meeting the tolerance, the fit of the observed counts among them;"
                  " their estimates are where the search stood\n");
}

// Newton's fits at their limit are counted as the simplex's are, and the
// warning names that fit's limit.
TEST(WarningText, NewtonFitsStoppedByTheirLimitNameThePassLimit) {
    const DataSet data = testing::data_set("1 1 3\n1 2 3 7\n2 1 5 5\n3 1 6 4\n");
    const LikelihoodModel model(data);
    // The fit is made here and not in warnings_for, which fits by the default method; the limit
    // named in the text depends on the method the fit was made with.
    ObservedFit fit = fit_observed(model, FitMethod::newton);
    ASSERT_FALSE(fit.estimates.stopped_by_limit);
    fit.estimates.stopped_by_limit = true;
    const std::vector<RunWarning> warnings =
        collect_warnings(fit, observed_statistics(fit), {200000, 6, GeneratorKind::classic, 2}, 100000);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].count, 7u);
    EXPECT_EQ(warnings[0].total, 200001u);
    EXPECT_EQ(warning_text(warnings[0]),
              "warning: 7 of 200001 fits stopped at the limit of 100 passes (or of step halvings) before converging,"
              " the fit of the observed counts among them; their estimates are the last point Newton's method took\n");
}

// With the stopped fits' ranges: the line names each p whose range is wider
// than its standard error, with the range and the error, and no other; a
// stopped observed fit is said to be settled or not; ranges within the
// error make a note, whose message says so.
TEST(WarningText, StoppedFitsNameEachPTheyCouldMoveWithItsRangeAndError) {
    RunWarning warning{WarningKind::fits_stopped_by_limit, {}};
    warning.count = 30;
    warning.total = 4001;
    // After p come the low and high ends of its range and then its standard error. The width
    // decides: r spans 0.004 against 0.0097 and t 0.002 against 0.0041, so neither is named, while
    // joint spans 0.006 against 0.0037 and is.
    warning.stopped.tests = {
        {"r", 10, 0, 8, 0.25, 0.25, 0.254, 0.0097},
        {"t", 10, 4, 0, 0.035, 0.033, 0.035, 0.0041},
        {"joint", 10, 6, 0, 0.9715, 0.9655, 0.9715, 0.0037},
    };
    const std::string head = "warning: 30 of 4001 fits stopped at the limit of " +
                             std::to_string(MAX_SEARCH_EVALUATIONS) + " evaluations before meeting the tolerance";
    EXPECT_EQ(warning_text(warning), head +
                                         "; had each stopped fit that may lie across the observed estimate ended "
                                         "across it, p_joint = 0.9715 could be anywhere from 0.9655 to 0.9715 (its "
                                         "Monte Carlo standard error 0.0037): read these p's as no more precise "
                                         "than that\n");

    // Now r spans 0.02, more than its error of 0.0097, so it is listed too, ahead of joint as in
    // the tests' order.
    warning.stopped.tests[0].p_high = 0.27;
    warning.stopped.observed_stopped = true;
    warning.stopped.observed_settled = true;
    warning.observed_fit = true;
    const std::string two = warning_text(warning);
    EXPECT_NE(two.find("p_r = 0.25 could be anywhere from 0.25 to 0.27 (its Monte Carlo standard error 0.0097), "
                       "p_joint = "),
              std::string::npos)
        << two;
    EXPECT_EQ(two.find("p_t "), std::string::npos) << two;
    EXPECT_NE(two.find(", the fit of the observed counts among them (one Newton step from where it stood places "
                       "its maximum close by);"),
              std::string::npos)
        << two;
    warning.stopped.observed_settled = false;
    EXPECT_NE(warning_text(warning).find("(where its maximum lies is not known closely"), std::string::npos);

    // Each range shrinks to its own p, so no width can exceed an error. The observed fit's flags
    // are cleared as well, which takes the phrase about the observed counts out of the text.
    for (StoppedFitRange& range : warning.stopped.tests) range.p_high = range.p_low = range.p;
    warning.stopped.observed_stopped = warning.observed_fit = false;
    EXPECT_FALSE(warning.stopped.matters());
    EXPECT_EQ(warning_text(warning), head +
                                         "; wherever their counts allow their maxima to lie, no p moves by more "
                                         "than its Monte Carlo standard error\n");
}

TEST(WarningText, LinesNameTheRowsAndTheDraws) {
    std::string rows = "1 1 14\n";
    // Rows are numbered from 1 in the warning, so the even values of i, which write the zero,
    // become rows 1, 3, 5 and on to 13.
    for (int i = 0; i < 14; ++i) rows += i % 2 == 0 ? "0 2 1 1\n" : "1 3 1 1\n";
    const std::vector<RunWarning> zero_warnings = warnings_for(testing::data_set(rows), {});
    ASSERT_FALSE(zero_warnings.empty());
    EXPECT_EQ(zero_warnings[0].rows, (std::vector<int>{1, 3, 5, 7, 9, 11, 13}));
    EXPECT_EQ(warning_text(zero_warnings[0]).rfind("warning: rows 1, 3, 5, 7, 9, 11, 13 have a zero quantity", 0), 0u);

    DataSet longer = testing::data_set("1 1 3\n1 2 3 7\n2 1 5 5\n3 1 6 4\n");
    // Set by hand, this stands for a longer file without one being parsed.
    longer.fields_after_rows = 5;
    const std::vector<RunWarning> longer_warnings =
        warnings_for(longer, Fitter(LikelihoodModel(longer)).fit(observed_counts(longer)));
    ASSERT_EQ(longer_warnings.size(), 1u);
    EXPECT_EQ(warning_text(longer_warnings[0]),
              "warning: the data file holds 5 more fields after the 3 rows its header declares; they are not "
              "read, so if N is meant to count them, the run has left them out\n");
    // Counted only in the beginning of a longer file: a lower bound, and said so.
    longer.fields_after_rows = 1;
    // With a count of 1 the text also has to use the singular, "1 more field".
    longer.fields_after_rows_is_lower_bound = true;
    const std::vector<RunWarning> beginning_warnings =
        warnings_for(longer, Fitter(LikelihoodModel(longer)).fit(observed_counts(longer)));
    ASSERT_EQ(beginning_warnings.size(), 1u);
    EXPECT_EQ(warning_text(beginning_warnings[0]),
              "warning: the data file holds at least 1 more field after the 3 rows its header declares (the rest "
              "of the file, past the part read, is not counted); they are not read, so if N is meant to count "
              "them, the run has left them out\n");

    const std::vector<RunWarning> wide_warnings =
        warnings_for(testing::data_set("1 1 2\n1 2 15000 15000\n2 1 1 0\n"), {});
    // Other warnings may come before this one, so it is looked for at the end of the list.
    ASSERT_EQ(wide_warnings.back().kind, WarningKind::random_stream_wraps);
    // The rows hold 15000 + 15000 + 1 + 0 = 30001 counts, and two times 100000 replicates draw for
    // each, giving 6000200000. That is past 4294967296, or 2^32, so the product needs 64-bit
    // factors.
    EXPECT_EQ(wide_warnings.back().count, 2ull * 30001ull * 100000ull);
    EXPECT_NE(warning_text(wide_warnings.back()).find("6000200000 random draws"), std::string::npos);
    EXPECT_NE(warning_text(wide_warnings.back()).find("4294967296"), std::string::npos);
}

}  // namespace
}  // namespace raffle

namespace raffle {
namespace {

// The overdispersion warning names both statistics and both Monte Carlo p's,
// the rule it follows (inference/goodness_of_fit.h).
TEST(WarningText, OverdispersionNamesBothStatisticsAndTheirMonteCarloPs) {
    RunWarning warning{WarningKind::overdispersed, {}};
    warning.goodness.computed = true;
    warning.goodness.degrees_of_freedom = 6;
    warning.goodness.pearson = 138.6;
    warning.goodness.deviance = 156.6;
    // This agrees with the fields above: 138.6 / 6 = 23.1, Pearson's statistic over the degrees of
    // freedom and not the deviance.
    warning.goodness.dispersion = 23.1;
    warning.goodness.pearson_monte_carlo_p = 0.0005;
    warning.goodness.deviance_monte_carlo_p = 0.0015;
    EXPECT_EQ(warning_text(warning),
              "warning: the counts vary more than the binomial model allows: Pearson's X^2 = 138.6 and the "
              "deviance = 156.6 on 6 degrees of freedom (Monte Carlo p = 0.0005 and 0.0015), dispersion 23.1; "
              "the replicates are binomial, so every p-value of the run is too small\n");
}

}  // namespace
}  // namespace raffle
