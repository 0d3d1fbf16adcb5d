/*
 * Computes profile log-likelihoods by nested bisection on scores and locates where a profile has
 * dropped by a given amount. The outer search for the best t solves for the best b0 afresh at each
 * t it tries, so the profiles and the maximum rest on the same root finder.
 */
#include "support/profile_reference.h"

#include <cmath>

namespace raffle::testing {

namespace {

// Bounds b0 on both sides and t from above, so bisection has finite ends even when the score never
// changes sign.
constexpr double B_LIMIT = 1000.0;

// Both branches equal ln(1 + e^z), but each takes exp of a number that is not positive, so z =
// 1000 gives 1000 instead of overflowing.
double softplus(double z) { return z > 0.0 ? z + std::log1p(std::exp(-z)) : std::log1p(std::exp(z)); }

double log_ratio(const DataRow& row) { return std::log(static_cast<double>(row.x) / static_cast<double>(row.y)); }

// The score along b0 (which = 0) or b1 (which = 1); it falls as that coordinate grows.
double score(const DataSet& data, double b0, double b1, int which) {
    double sum = 0.0;
    for (const DataRow& row : data.rows) {
        const double q = log_ratio(row);
        const double p = 1.0 / (1.0 + std::exp(-(b0 + b1 * q)));
        sum += (row.a - row.n * p) * (which == 0 ? 1.0 : q);
    }
    return sum;
}

// Where a falling function changes sign in [low, high]; an end when it does not.
double falling_root(const std::function<double(double)>& f, double low, double high) {
    // Returning an end is what enforces t >= 0: when the score is already zero or negative at t =
    // 0, the maximum over the allowed range is at 0.
    if (f(low) <= 0.0) return low;
    if (f(high) >= 0.0) return high;
    // A positive value puts the root above the middle, so low moves up; otherwise high comes down.
    // The cap of 200 halvings ends the loop whatever the tolerance does.
    for (int i = 0; i < 200 && high - low > 1e-14 * (1.0 + std::fabs(low)); ++i) {
        const double middle = 0.5 * (low + high);
        (f(middle) > 0.0 ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

double best_b0(const DataSet& data, double t) {
    return falling_root([&](double b0) { return score(data, b0, t, 0); }, -B_LIMIT, B_LIMIT);
}

}  // namespace

double reference_log_likelihood(const DataSet& data, double b0, double b1) {
    double sum = 0.0;
    for (const DataRow& row : data.rows) {
        const double z = b0 + b1 * log_ratio(row);
        sum += row.a * z - row.n * softplus(z);
    }
    return sum;
}

double reference_profile_of_r(const DataSet& data, double log_r) {
    const double t = falling_root([&](double b1) { return score(data, -log_r, b1, 1); }, 0.0, B_LIMIT);
    return reference_log_likelihood(data, -log_r, t);
}

double reference_profile_of_t(const DataSet& data, double t) {
    return reference_log_likelihood(data, best_b0(data, t), t);
}

double reference_maximum(const DataSet& data) {
    const double t = falling_root([&](double b1) { return score(data, best_b0(data, b1), b1, 1); }, 0.0, B_LIMIT);
    return reference_profile_of_t(data, t);
}

ReferenceEnd reference_end(const std::function<double(double)>& profile, double maximum, double threshold, double from,
                           double to, double step) {
    const auto over = [&](double s) { return 2.0 * (maximum - profile(s)) >= threshold; };
    const double direction = to > from ? 1.0 : -1.0;
    double inside = from;
    // The point `from` is taken as inside without being tested, and step must be positive because
    // direction supplies the sign.
    for (double s = from + direction * step; direction * (to - s) >= 0.0; s += direction * step) {
        if (over(s)) {
            double outside = s;
            // Throughout, inside is below the threshold and outside has reached it, so the
            // crossing stays between them.
            while (std::fabs(outside - inside) > 1e-12 * (1.0 + std::fabs(inside))) {
                const double middle = 0.5 * (inside + outside);
                (over(middle) ? outside : inside) = middle;
            }
            return {true, 0.5 * (inside + outside)};
        }
        inside = s;
    }
    // Gives the last point scanned, which can fall short of `to`: from 0 to 1 in steps of 0.3 ends
    // near 0.9.
    return {false, inside};
}

}  // namespace raffle::testing
