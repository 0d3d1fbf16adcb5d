/*
 * Builds the hypotheses of a run and picks the tail tests that go with them from a constant table.
 * The two are joined by name alone, so a test follows its hypothesis in or out of the run with no
 * option of its own. The data set gives the null values and helps decide whether classes are kept;
 * it has no part in which hypotheses are listed.
 */
#include "inference/tested_hypotheses.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "estimate/fit_boundary.h"

namespace raffle {

namespace {

// Results and column names come out in this order, since tail_tests_of copies entries as it walks
// the table.
constexpr TailTestEntry TAIL_TESTS[] = {
    {R_TEST, INPUTTED_HYPOTHESIS, Statistic::r, TailRule::beyond_null},
    {T_TEST, INPUTTED_HYPOTHESIS, Statistic::t, TailRule::beyond_null},
    {ZERO_T_TEST, ZERO_T_HYPOTHESIS, Statistic::t, TailRule::upper},
    {FREE_R_ZERO_T_TEST, FREE_R_ZERO_T_HYPOTHESIS, Statistic::t, TailRule::upper},
};

}  // namespace

std::vector<Hypothesis> tested_hypotheses(const DataSet& data, const TestOptions& options) {
    const double r0 = data.r0;
    const double t0 = data.t0;
    std::vector<Hypothesis> hypotheses = {
        {std::string(ZERO_T_HYPOTHESIS), given_null(r0, 0.0), {0, 0}, {Statistic::t}},
        {std::string(INPUTTED_HYPOTHESIS),
         given_null(r0, t0),
         {1, 0},
         {Statistic::r, Statistic::t, Statistic::likelihood_ratio, Statistic::deviance, Statistic::pearson}},
    };
    if (options.free_r_test)
        hypotheses.push_back({std::string(FREE_R_ZERO_T_HYPOTHESIS), best_r_at_zero_t(), {2, 1}, {Statistic::t}});
    // The replicates' classes are read only where the observation is at a
    // boundary, by the tests of t (inference/tail_tests.h), and by the power.
    if (options.classes_kept || observed_fit_class(data) != FitClass::interior)
        for (Hypothesis& hypothesis : hypotheses) {
            // The table itself says who needs classes, so a new test of t brings them to its
            // hypothesis. The bit is or-ed in, which leaves the statistics already kept as they
            // were.
            const bool tests_t =
                std::any_of(std::begin(TAIL_TESTS), std::end(TAIL_TESTS), [&](const TailTestEntry& test) {
                    return test.hypothesis == hypothesis.name && test.statistic == Statistic::t;
                });
            if (tests_t) hypothesis.kept.bits |= KeptStatistics{Statistic::fit_class}.bits;
        }
    return hypotheses;
}

std::span<const TailTestEntry> tail_test_entries() { return TAIL_TESTS; }

// With zero_t and inputted listed, this gives r, t and t_zero; free_r_zero_t adds t_zero_free_r.
std::vector<TailTestEntry> tail_tests_of(std::span<const Hypothesis> hypotheses) {
    std::vector<TailTestEntry> tests;
    for (const TailTestEntry& test : TAIL_TESTS)
        if (hypothesis_index(hypotheses, test.hypothesis)) tests.push_back(test);
    return tests;
}

std::vector<std::string_view> tail_test_names(const TestOptions& options) {
    std::vector<std::string_view> names;
    // An empty data set will do, because the names depend on the options alone.
    for (const TailTestEntry& test : tail_tests_of(tested_hypotheses(DataSet{}, options))) names.push_back(test.name);
    return names;
}

}  // namespace raffle
