// How well the binomial model fits the observed counts at its maximum
// (r*, t*) (inference/observed_statistics.h says which):
//  - the residual deviance D = 2 (ln L_sat - ln L(r*, t*)) = 2 sum [k ln(k / n p) + (n - k) ln((n - k) / n (1 - p))];
//  - Pearson's X^2 = sum (k - n p)^2 / (n p (1 - p));
// each on m - 2 degrees of freedom (m rows with trials and positive
// quantities), with its chi-square upper-tail p; and the dispersion X^2 / df,
// near 1 when the counts vary as binomial counts do.
//
// The dispersion warning: over-dispersed counts (rows that vary more than
// binomial counts of their p) leave the estimates' spread about dispersion
// times larger than the binomial replicates show, so every p-value of the
// run comes out too small. At a dispersion of 1.5 a test at the 5% level
// rejects a true null about 11% of the time (2 (1 - Phi(1.96 / sqrt 1.5))).
// The run warns when the dispersion exceeds OVERDISPERSION_LIMIT = 1.5 and
// Pearson's p is below OVERDISPERSION_LEVEL = 0.01, so that chance alone is
// an unlikely cause (with few degrees of freedom a dispersion of 1.5 is
// common under the model: P(chi-square(3) / 3 > 1.5) = 0.21).
//
// Computed only where the maximum exists at finite (r, t) and no row has a
// zero quantity; the p-values and the dispersion need at least one degree of
// freedom.
#pragma once

#include "estimate/observed_fit.h"

namespace raffle {

inline constexpr double OVERDISPERSION_LIMIT = 1.5;
inline constexpr double OVERDISPERSION_LEVEL = 0.01;

struct GoodnessOfFit {
    bool computed = false;
    const char* reason = "";  // when not computed
    double r = 0.0;           // where the model is judged: its maximum
    double t = 0.0;
    int rows = 0;  // rows with trials and positive quantities
    int degrees_of_freedom = 0;
    double deviance = 0.0;
    double deviance_p = NAN;  // NaN without degrees of freedom
    double pearson = 0.0;
    double pearson_p = NAN;
    double dispersion = NAN;
    bool overdispersed() const {
        return computed && dispersion > OVERDISPERSION_LIMIT && pearson_p < OVERDISPERSION_LEVEL;
    }
};

// Of the observed counts, at their maximum (r, t).
GoodnessOfFit goodness_of_fit(const ObservedFit& observed, double r, double t);

}  // namespace raffle
