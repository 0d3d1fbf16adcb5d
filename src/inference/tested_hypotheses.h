// The hypotheses the program draws its replicates under and the Monte Carlo
// tests it makes with them, as data (replicate/hypothesis.h says what each
// field means):
//
//   hypothesis     null      stream  stretch  keeps
//   zero_t         (r0, 0)   0       0        t
//   inputted       (r0, t0)  1       0        r, t, likelihood ratio, deviance, Pearson's X^2
//   free_r_zero_t  (r~, 0)   2       1        t        (asked for: free_r_test)
//
// Where the observed counts' maximum lies at a boundary, t = 0 or
// t = +infinity (estimate/fit_boundary.h), every hypothesis with a test of t
// also keeps each replicate's class, which its tests count ties with
// (inference/tail_tests.h); elsewhere nothing reads it, and it is not kept.
//
// r~ is r at its best at t = 0. The first two share a stretch: each
// replicate draws under (r0, 0), then under (r0, t0), from one classic
// sequence, as the program always drew them; the third takes a stretch of
// its own after theirs, so that asking for it leaves their draws as they
// were.
//
//   test           hypothesis     compares  tail
//   r              inputted       r_hat     beyond r0: upper when r_hat > r0, else lower
//   t              inputted       t_hat     beyond t0
//   t_zero         zero_t         t_hat     upper
//   t_zero_free_r  free_r_zero_t  t_hat     upper
//   joint          inputted       the likelihood ratio (inference/joint_test.h), upper
//   goodness of    inputted       the deviance and Pearson's X^2 at the fit
//   fit                           (inference/goodness_of_fit.h), upper
//
// A test is made where its hypothesis is drawn. Each test's p is its tail's
// count among the replicates of its hypothesis's statistic, over the
// replicates (inference/tail_tests.h).
//
// Adding a hypothesis is adding its entry and its tests here (a name, a
// null, a stream number and a stretch no other uses, what it keeps) and its
// words in the reports (report/hypothesis_words.h); the engine, the samples'
// exchange between processes, the memory plan, the choice of random source,
// the JSON report, the table, the plot and the summary take it from the list.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "data/data_set.h"
#include "inference/tail_count.h"
#include "replicate/hypothesis.h"

namespace raffle {

inline constexpr std::string_view ZERO_T_HYPOTHESIS = "zero_t";
inline constexpr std::string_view INPUTTED_HYPOTHESIS = "inputted";
inline constexpr std::string_view FREE_R_ZERO_T_HYPOTHESIS = "free_r_zero_t";

inline constexpr std::string_view R_TEST = "r";
inline constexpr std::string_view T_TEST = "t";
inline constexpr std::string_view ZERO_T_TEST = "t_zero";
inline constexpr std::string_view FREE_R_ZERO_T_TEST = "t_zero_free_r";

// The joint test's hypothesis, whose likelihood ratios it reads.
inline constexpr std::string_view JOINT_TEST_HYPOTHESIS = INPUTTED_HYPOTHESIS;

// What a run asks for beyond the tests it always makes.
struct TestOptions {
    bool free_r_test = false;  // t = 0 with r left free: the third hypothesis
    // The tests of t keep the replicates' classes whatever the observation:
    // the power judges each data set drawn under an alternative that lies at
    // a boundary by them (inference/power_analysis.h).
    bool classes_kept = false;
};

// The hypotheses of a run on the data set, in the table's order.
std::vector<Hypothesis> tested_hypotheses(const DataSet& data, const TestOptions& options);

enum class TailRule {
    beyond_null,  // upper when the estimate is above the null's value (tail_beyond_null), else lower
    upper,
};

struct TailTestEntry {
    std::string_view name;
    std::string_view hypothesis;
    Statistic statistic;  // r or t: the estimate compared
    TailRule tail;
};

// Every tail test of the table above, in its order.
std::span<const TailTestEntry> tail_test_entries();

// The tail tests made when the run draws under the hypotheses, in order.
std::vector<TailTestEntry> tail_tests_of(std::span<const Hypothesis> hypotheses);

// Their names, for a run with the options (a table's columns are known
// before any data set is read).
std::vector<std::string_view> tail_test_names(const TestOptions& options);

}  // namespace raffle
