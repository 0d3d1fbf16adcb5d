// Profile-likelihood intervals for r and t.
//
// The profile log-likelihood of r is l_r(r) = max over t >= 0 of l(r, t), that
// of t is l_t(t) = max over r > 0 of l(r, t). The interval for a parameter is
// the set where the drop 2 (l_max - l_profile) stays below the chi-square(1)
// point of the level (3.8415 for 95%); l_max is the maximum over both.
//
// The computation uses the model's logistic form, z = t ln(x / y) - ln r, in
// which l is concave in (ln r, t) jointly; a maximum over one coordinate of a
// jointly concave function is concave in the other, so each profile is
// concave in its parameter (in ln r for r, in t for t) and its interval is
// one piece. Each profile value is a one-dimensional maximisation
// (line_search.h) over the other coordinate; l_max is the maximum of l_t over
// t, or the value at the fitted estimate where that is higher. From the
// maximum each end is sought outwards, in steps that double, until the drop
// passes the threshold; the crossing is then narrowed by bisection to a
// relative 1e-7 of r or of t.
//
// The range followed is ln r within +-PROFILE_LOG_R_LIMIT and t within
// [0, PROFILE_T_LIMIT]. An end is not found when the drop stays below the
// threshold up to the edge of the range (t = 0 is the edge of t's own range:
// the interval then reaches it), or up to a point beyond which the profile's
// inner maximum would leave the range (as where counts are separated and the
// likelihood keeps growing towards infinite t); the farthest point followed
// is reported instead.
//
// Rows with a zero quantity make the likelihood jump at t = 0 and break the
// concavity, so no intervals are computed for such data sets.
#pragma once

#include "estimate/log_likelihood.h"
#include "estimate/observed_fit.h"

namespace raffle {

// The chi-square distribution's 95% point for one degree of freedom, 1.959963984540054^2.
inline constexpr double CHI_SQUARE_ONE_95 = 3.841458820694124;
inline constexpr double PROFILE_LOG_R_LIMIT = 700.0;
inline constexpr double PROFILE_T_LIMIT = 1e6;
inline constexpr double PROFILE_RELATIVE_TOLERANCE = 1e-7;

struct IntervalEnd {
    bool found = false;
    double value = 0.0;  // found: the end; else the farthest point followed, the drop still below the threshold
};

struct ProfileInterval {
    IntervalEnd lower;
    IntervalEnd upper;
};

enum class ProfileOutcome { computed, zero_quantity_rows };

struct ProfileIntervals {
    ProfileOutcome outcome = ProfileOutcome::computed;
    double threshold = CHI_SQUARE_ONE_95;
    double log_likelihood_max = 0.0;  // ln L at the maximum, binomial coefficients included
    double r_at_max = 0.0;
    double t_at_max = 0.0;
    ProfileInterval r;
    ProfileInterval t;
};

// The intervals for the data set's observed counts, from their fit.
ProfileIntervals profile_intervals(const ObservedFit& observed, double threshold = CHI_SQUARE_ONE_95);

// The chi-square distribution's point for one degree of freedom below which
// the share `level` lies, the threshold of intervals at that level: z^2 for
// the standard normal's z with P(|Z| <= z) = level, that is erfc(z / sqrt 2)
// = 1 - level. z is found by Newton's method on ln erfc(s) = ln(1 - level)
// (on ln erf(s) = ln level for a level below 1/2, where 1 - level would lose
// the level's digits): ln erfc is decreasing and concave, so each tangent
// meets the target at or beyond the root, every step after the first (from
// s = 0) starts above the root and falls towards it, and the iteration stops
// when a step no longer lowers s (ln erf, increasing and concave, rises to
// the root from below likewise). At 0.95 the point is CHI_SQUARE_ONE_95
// itself, so that intervals at that level are the program's own to the bit.
// The standard library's erf and erfc are used (the program's deterministic
// functions have none): at another level the point may differ in its last
// bits between C libraries, far below the intervals' tolerance. NaN outside 0 < level < 1.
double profile_threshold(double level);

// The intervals at the given level (0 < level < 1): profile_intervals at
// profile_threshold(level).
ProfileIntervals profile_intervals_at_level(const ObservedFit& observed, double level);

// The interval of t with its sign free, around the free maximum (r, t) of the
// observed counts (free_fit.h): the same profile of t, followed over
// [-PROFILE_T_LIMIT, PROFILE_T_LIMIT].
ProfileInterval free_t_interval(const ObservedFit& observed, double r, double t, double threshold = CHI_SQUARE_ONE_95);

}  // namespace raffle
