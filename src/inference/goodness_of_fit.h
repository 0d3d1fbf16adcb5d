// How well the binomial model fits the observed counts at its maximum
// (r*, t*) (inference/observed_statistics.h says which):
//  - the residual deviance D = 2 (ln L_sat - ln L(r*, t*)) = 2 sum [k ln(k / n p) + (n - k) ln((n - k) / n (1 - p))];
//  - Pearson's X^2 = sum (k - n p)^2 / (n p (1 - p));
// each on m - 2 degrees of freedom (m rows with trials and positive
// quantities), with two p-values each:
//  - the Monte Carlo p, (c + 1) / (B + 1), c of the B replicates drawn under
//    the data set's null (r0, t0) whose statistic at their own fit is at
//    least the observed one's (the hypothesis GOODNESS_OF_FIT_HYPOTHESIS keeps
//    them). The observed statistic it compares is taken as each replicate's:
//    at the search's estimates (replicate/hypothesis.h), which differ from
//    (r*, t*) in the last digits, or where t's slope at 0 is negative, by
//    t* < 0 against the search's t = 0;
//  - the chi-square p, given only where the expected counts n p and
//    n (1 - p) of the rows at (r*, t*) support the chi-square reference
//    (chi_square_unsupported, below), else NaN with the rule's reason.
// The dispersion X^2 / df is near 1 when the counts vary as binomial counts
// do; D / df beside it.
//
// The chi-square reference's rule: every expected count at least
// SMALLEST_EXPECTED_COUNT = 1 and at least LARGE_EXPECTED_SHARE = 80% of them
// at least LARGE_EXPECTED_COUNT = 5, of the 2m counts n p and n (1 - p).
// Both statistics are sums of squared standardised counts in the limit, and
// the chi-square law of a sum holds only as each count's own law nears the
// normal one; below these counts the deviance of sparse counts (binary rows
// the extreme: its value depends on the fitted p alone) strays far from it.
// doc/goodness_of_fit.md gives the reasons and the calibration.
//
// The dispersion warning: over-dispersed counts (rows that vary more than
// binomial counts of their p) leave the estimates' spread about dispersion
// times larger than the binomial replicates show, so every p-value of the
// run comes out too small. At a dispersion of 1.5 a test at the 5% level
// rejects a true null about 11% of the time (2 (1 - Phi(1.96 / sqrt 1.5))).
// The run warns when both statistics say so, each in the same two ways: its
// ratio to the degrees of freedom above OVERDISPERSION_LIMIT = 1.5 (the size
// of the excess) and its Monte Carlo p below OVERDISPERSION_LEVEL = 0.01 (so
// that chance alone is an unlikely cause; with few degrees of freedom a
// dispersion of 1.5 is common under the model: P(chi-square(3) / 3 > 1.5) =
// 0.21). Requiring both keeps the rate on counts drawn from the model below
// the level of either p, and a warning from one statistic alone, where the
// other finds nothing remarkable, comes from the few counts that one weighs
// most (Pearson's X^2 divides by n p (1 - p), which is tiny for lopsided p).
//
// Computed only where the maximum exists at finite (r, t) and no row has a
// zero quantity; the p-values and the dispersion need at least one degree of
// freedom.
#pragma once

#include <cmath>
#include <string_view>

#include "estimate/observed_fit.h"
#include "inference/tested_hypotheses.h"
#include "replicate/analysis_job.h"
#include "replicate/reference_samples.h"

namespace raffle {

inline constexpr double OVERDISPERSION_LIMIT = 1.5;
inline constexpr double OVERDISPERSION_LEVEL = 0.01;

inline constexpr double SMALLEST_EXPECTED_COUNT = 1.0;
inline constexpr double LARGE_EXPECTED_COUNT = 5.0;
inline constexpr double LARGE_EXPECTED_SHARE = 0.8;

// The hypothesis whose replicates' deviances and X^2 the Monte Carlo p's read.
inline constexpr std::string_view GOODNESS_OF_FIT_HYPOTHESIS = INPUTTED_HYPOTHESIS;

// The expected counts n p and n (1 - p) of the rows with trials and positive
// quantities at (r, t): the smallest, and the share of them at least
// LARGE_EXPECTED_COUNT. A point with no defined p (r not positive and
// finite, t not finite) has smallest 0 and share 0.
struct ExpectedCounts {
    int counts = 0;  // 2 m
    double smallest = 0.0;
    double large_share = 0.0;
};
ExpectedCounts expected_counts(const LikelihoodModel& model, double r, double t);

// Why the chi-square reference does not hold for the expected counts (the
// rule above), a fixed phrase; empty where it holds.
std::string_view chi_square_unsupported(const ExpectedCounts& expected);

struct GoodnessOfFit {
    bool computed = false;
    const char* reason = "";  // when not computed
    double r = 0.0;           // where the model is judged: its maximum
    double t = 0.0;
    int rows = 0;  // rows with trials and positive quantities
    int degrees_of_freedom = 0;
    double deviance = 0.0;
    double deviance_p = NAN;  // NaN without degrees of freedom or where the rule does not hold
    double pearson = 0.0;
    double pearson_p = NAN;
    double dispersion = NAN;                  // X^2 / df
    double deviance_dispersion = NAN;         // D / df
    ExpectedCounts expected;                  // at (r, t)
    std::string_view chi_square_reason = {};  // why the chi-square p's are NaN with degrees of freedom
    // The Monte Carlo p's (goodness_monte_carlo); NaN until they are formed,
    // and where the goodness of fit is not computed or has no degrees of freedom.
    int replicates = 0;
    int deviance_count = 0;  // replicates whose deviance is at least the observed one
    int pearson_count = 0;
    double deviance_monte_carlo_p = NAN;
    double pearson_monte_carlo_p = NAN;

    bool overdispersed() const {
        return computed && dispersion > OVERDISPERSION_LIMIT && deviance_dispersion > OVERDISPERSION_LIMIT &&
               pearson_monte_carlo_p < OVERDISPERSION_LEVEL && deviance_monte_carlo_p < OVERDISPERSION_LEVEL;
    }
};

// Of the observed counts, at their maximum (r, t).
GoodnessOfFit goodness_of_fit(const ObservedFit& observed, double r, double t);

// The fit with its Monte Carlo p's, from the samples of the job's
// GOODNESS_OF_FIT_HYPOTHESIS (sorted, as the run leaves them).
GoodnessOfFit goodness_monte_carlo(GoodnessOfFit fit, const AnalysisJob& job, const ObservedFit& observed,
                                   const ReferenceSamples& samples);

}  // namespace raffle
