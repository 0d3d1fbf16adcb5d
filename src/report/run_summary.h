// The results block that --summary adds to the console after the results, in
// the aligned form of a statistics package's printed test, to be quoted in a
// methods section: no line passes SUMMARY_COLUMNS columns, and the block ends
// with a line end. It begins with two line ends, after the results' last
// line, which has none. It is not written to the results file.
//
// In order: the data set (the data file's name, rows, trials); the estimates
// of r and t (and of t with its sign free) with their 95% profile-likelihood
// intervals; a table of the Monte Carlo tests (null, tail, count k of the B
// replicates, p = k / B, its Monte Carlo standard error and (k + 1) / (B + 1))
// with the null hypotheses' values and the joint test's likelihood ratio and
// chi-square p beneath it; the goodness of fit; the random source and seed;
// the warnings, wrapped.
//
// How the figures are shown, and why:
//  - p, the estimates and the fit's statistics to 4 significant digits, the
//    digits kept (0.5000, 1.380) so that a column is read at one precision;
//    the standard error to 2, as its own error allows.
//  - A count of 0 makes p = 0, which no run can tell from a p below its
//    resolution; it is shown as "< 1/(B + 1)" in decimals, 1 / (B + 1) rounded
//    up to 4 significant digits ("< 1e-05" for B = 100000): exact for any B,
//    since count / B = 0 lies below it and the valid Monte Carlo p
//    (k + 1) / (B + 1) = 1 / (B + 1) does not pass it. A fraction such as
//    "< 1/100001" would be as exact but is not read against the decimals of
//    the other rows; "< 9.999e-06", rounded down, would put that valid p
//    above the bound.
//  - At a count of 0 (or B) the standard error sqrt(p (1 - p) / B) is 0 and
//    says nothing of the Monte Carlo error; "-" stands there, and a note
//    gives the end of p's 95% interval (Wilson's, inference/monte_carlo_error.h)
//    that does say it: 0 to about 3.84 / B.
//  - An interval end the profile computation did not find is shown as the
//    farthest point it followed, "< x" below or "> x" above, with a note: the
//    end lies beyond it. t's interval that reaches t = 0, the edge of t's
//    range, ends there, "0".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_set.h"
#include "estimate/count_set_fitter.h"
#include "inference/joint_test.h"
#include "inference/observed_statistics.h"
#include "inference/run_warnings.h"
#include "inference/tail_tests.h"

namespace raffle {

inline constexpr int SUMMARY_COLUMNS = 80;

struct SummaryFacts {
    const DataSet& data;
    const TailTests& tests;
    const ObservedStatistics& statistics;
    const JointTest& joint;
    const std::vector<RunWarning>& warnings;
    std::uint32_t seed = 0;
    std::string_view generator;
    // The data file's name; empty where the data came from no file, and the
    // data line then names none.
    std::string_view data_name = {};
    // How the count sets were fitted; the source's line names Newton's
    // method, and says nothing of the simplex, the default.
    FitMethod fit = FitMethod::side_by_side_simplex;
};

std::string run_summary_text(const SummaryFacts& facts);

// 1 / denominator rounded up to 4 significant digits, in general form
// without trailing zeros ("1e-05" for 100001): the shortest exact upper
// bound of that form. denominator from 1 to 2^40.
std::string reciprocal_bound_text(long long denominator);

// The text in lines of at most `columns` columns (UTF-8 characters), broken
// at spaces; lines after the first start with `indent` spaces; a word longer
// than a line is broken where the line ends. A '\x1f' is a space that does
// not break (between the terms of a formula). Each line ends with a line end.
std::string wrapped_text(std::string_view text, int columns, int indent);

}  // namespace raffle
