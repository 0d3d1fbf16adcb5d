// Where the maximum of the likelihood of one count set lies, from the counts
// alone: inside the parameter range (0 < t < infinity, a finite maximum), at
// its edge t = 0, or off at t = +infinity. The rules read only sums over the
// counts and, at most, the slope at t = 0 of the profile log-likelihood of t
// (estimate/free_fit.h), so they cost one pass over the rows; the Newton fit
// (estimate/newton_fit.h) takes its estimates without iterating from them,
// and the tail tests count replicates of the observation's class as ties
// with it (inference/tail_tests.h).
//
// With q = ln(x / y) over the rows with trials and positive quantities, in
// the order the rules are tried:
//  - zero_quantity_at_zero: a row with a zero quantity that leaves the
//    likelihood zero or undefined for every t > 0 (both quantities zero;
//    a > 0 where x = 0; b > 0 where y = 0): only t = 0 has a likelihood, so
//    its maximum is there. Other zero-quantity rows have a factor 1 for every
//    t > 0 and the rules below see only the rows with positive quantities;
//  - no_first_counts (every a = 0) and no_second_counts (every b = 0): the
//    likelihood's supremum is that of the saturated model, reached as r runs
//    off (to infinity or 0) at every t, t = 0 among them: the profile of t is
//    flat and does not rise from t = 0;
//  - separated: a = 0 in every row whose q is below some c and b = 0 in
//    every row whose q is above it (rows at c itself may hold both): the
//    likelihood rises without end as t grows, and the maximum lies at
//    t = +infinity; exactly then the maximum over t >= 0 is not finite in
//    the direction of the ratios;
//  - slope_at_zero: the profile's slope at t = 0,
//    S = sum k q - p~ sum n q (p~ = sum k / sum n), is at most its rounding
//    bound 16 eps sum n (|q| + 1): the profile is concave, so it does not rise
//    from t = 0 and the maximum is there. (Counts separated the other way,
//    every a = 0 above c and every b = 0 below it, have S < 0.) S is formed
//    in four partial sums, and where it comes within 4 (rows + 16) bounds of
//    the bound, row by row as slope_at_zero forms it, so that the decision
//    near the bound has slope_at_zero's bits;
//  - interior: every other count set, whose maximum is finite with t > 0.
// A data set whose rows with trials and positive quantities have fewer than
// two distinct ratios fixes only r (y/x)^t: its count sets have no boundary
// class (interior), as t has no maximum of its own.
//
// The class of the maximum, FitClass, folds the rules into three:
// zero_quantity_at_zero, no_first_counts, no_second_counts and slope_at_zero
// are at_zero; separated is separated; interior interior. Every sum is in a
// fixed order in plain double operations, so a count set has the same class
// on every platform, kernel and thread count.
#pragma once

#include <cstdint>

#include "estimate/log_likelihood.h"

namespace raffle {

enum class FitClass : std::uint8_t {
    interior,   // a finite maximum with t > 0
    at_zero,    // the likelihood is highest at t = 0
    separated,  // the likelihood rises without end as t grows
};

// "interior", "at_zero", "separated".
const char* fit_class_name(FitClass fit_class);

enum class CountRule : std::uint8_t {
    zero_quantity_at_zero,
    no_first_counts,
    no_second_counts,
    separated,
    slope_at_zero,
    interior,
};

// What the rules found, with the sums they formed (over the rows with
// trials and positive quantities, unless said otherwise), which the Newton
// fit reads.
struct CountSetBoundary {
    CountRule rule = CountRule::interior;
    double successes = 0.0;              // sum k
    double failures = 0.0;               // sum (n - k)
    double saturated = 0.0;              // sum c
    double zero_successes = 0.0;         // sum k over the zero-quantity rows with trials
    double zero_trials = 0.0;            // sum n over them
    double lowest_success_ratio = 0.0;   // the lowest q with k > 0 (+infinity if none)
    double highest_failure_ratio = 0.0;  // the highest q with n - k > 0 (-infinity if none)
    double slope = 0.0;                  // S: formed for slope_at_zero and interior only
};

FitClass fit_class_of(CountRule rule);

// The rules over one model, with the sums of its rows that do not depend on
// the counts formed once.
class BoundaryRules {
public:
    explicit BoundaryRules(const LikelihoodModel& model);

    // The rule that holds for the counts of the terms (prepared over the model).
    CountSetBoundary boundary_of(const LogLikelihoodTerms& terms) const;
    // Their class; interior for every count set of a data set with fewer
    // than two distinct ratios.
    FitClass class_of(const LogLikelihoodTerms& terms) const;

private:
    const LikelihoodModel* model_;
    bool identifiable_;
    double trials_ = 0.0;          // N = sum n
    double trials_ratio_ = 0.0;    // sum n q
    double slope_rounding_ = 0.0;  // 16 eps sum n (|q| + 1)
};

// The class of the counts of the terms, prepared over the model.
FitClass fit_class(const LikelihoodModel& model, const LogLikelihoodTerms& terms);

// The class of the data set's observed counts.
FitClass observed_fit_class(const DataSet& data);

}  // namespace raffle
