// The stopping rule of the downhill simplex search (estimate/search_lanes.h):
// the relative spread of the likelihoods at the worst and best vertices,
//     2 |Lw - Lb| / (|Lw| + |Lb| + 1e-300),
// below FIT_TOLERANCE, or NaN. The search carries minus the log-likelihood
// ratio against the saturated model, so the spread is formed from the
// log-likelihoods and their difference d, and holds for likelihoods of any
// size: without the guard it is 2 (1 - rho) / (1 + rho) = 2 tanh(d / 2),
// rho = e^-d the ratio of the likelihoods, which a short series gives for
// small d, where 1 - rho would cancel. The 1e-300 guard enters where the
// larger likelihood is a normal double, as it would in a direct product, and
// is left out below (a product there would have lost the likelihood's bits
// anyway).
//
// The search decides most rankings without forming the spread: where the
// guard cannot count (ln L above LOG_LIKELIHOOD_GUARD_UNSEEN, or below the
// normal doubles) two log-likelihoods at least SPREAD_SERIES_LIMIT apart have
// a spread of at least 2 tanh(2^-11) > 9.7e-4, far above the tolerance, and
// nearer ones have the series. Only the rest call
// likelihood_spread_formed_below. Every constant of the rule is here.
#pragma once

namespace raffle {

inline constexpr double FIT_TOLERANCE = 1e-10;
inline constexpr double SPREAD_GUARD = 1e-300;

// ln of the smallest normal double, 2^-1022.
inline constexpr double LOG_SMALLEST_NORMAL = -708.39641853226410622;

// Above this log-likelihood the spread's guard, 1e-300 / L, is below 4e-17,
// less than half a unit in the last place of 1 + rho >= 1, so it cannot
// change the spread: ln(1e-300) - ln(2^-53) = -654.0.
inline constexpr double LOG_LIKELIHOOD_GUARD_UNSEEN = -650.0;

// Below this distance of two log-likelihoods their relative spread comes from
// the series of 2 tanh(d / 2), whose first omitted term is then below 1e-20
// of the value; at or beyond it the spread is at least FAR_SPREAD.
inline constexpr double SPREAD_SERIES_LIMIT = 0x1p-10;
inline constexpr double FAR_SPREAD = 9.7e-4;  // 2 tanh(2^-11), rounded down
static_assert(FIT_TOLERANCE < FAR_SPREAD, "the search decides far spreads without forming them");

namespace {

// 2 tanh(d / 2) for 0 <= d < SPREAD_SERIES_LIMIT, on a double or a vector of
// them: the same operations in the same order on every lane type.
template <class V>
inline V spread_series(V distance) {
    const V x = 0.5 * distance;
    const V x2 = x * x;
    return 2.0 * (x - x * x2 * (1.0 / 3.0 - x2 * (2.0 / 15.0 - x2 * (17.0 / 315.0))));
}

}  // namespace

// The relative spread of two likelihoods given by their log-likelihood ratios
// and ln L_sat (log_reference).
double likelihood_relative_spread(double log_worst, double log_best, double log_reference);

// Whether that spread is below the tolerance, or NaN.
bool likelihood_spread_formed_below(double log_worst, double log_best, double log_reference, double tolerance);

}  // namespace raffle
