#include "inference/chi_square.h"

#include <cmath>
#include <limits>

#include "estimate/deterministic_math.h"
#include "estimate/log_likelihood.h"

namespace raffle {

namespace {

constexpr double EPSILON = std::numeric_limits<double>::epsilon();
constexpr double TINY = 1e-300;  // keeps Lentz's denominators away from zero
constexpr int MAX_TERMS = 100000;

// ln Gamma(m / 2) for m >= 1: (m/2 - 1)! for even m; for odd m = 2j + 1,
// Gamma(j + 1/2) = (2j)! sqrt(pi) / (4^j j!).
double log_gamma_half(int m) {
    if (m % 2 == 0) return log_factorial(m / 2 - 1);
    const int j = (m - 1) / 2;
    constexpr double LOG_SQRT_PI = 0.57236494292470008707;
    constexpr double LOG_FOUR = 1.38629436111989061883;
    return log_factorial(2 * j) - static_cast<double>(j) * LOG_FOUR - log_factorial(j) + LOG_SQRT_PI;
}

// e^v for any v, from the program's exponential of a value <= 0.
double exp_any(double v) {
    return v <= 0.0 ? deterministic_exp_nonpositive(v) : 1.0 / deterministic_exp_nonpositive(-v);
}

// ln(z^a e^-z / Gamma(a)).
double log_prefactor(int twice_a, double z) {
    const double a = 0.5 * twice_a;
    return a * deterministic_log(z) - z - log_gamma_half(twice_a);
}

// P(a, z) by the series, for z < a + 1.
double lower_by_series(int twice_a, double z) {
    const double a = 0.5 * twice_a;
    double term = 1.0 / a;  // with the prefactor over Gamma(a): 1 / a = Gamma(a) / Gamma(a + 1)
    double sum = term;
    for (int n = 1; n < MAX_TERMS; ++n) {
        term *= z / (a + n);
        sum += term;
        if (term < sum * EPSILON) break;
    }
    const double log_value = log_prefactor(twice_a, z) + deterministic_log(sum);
    return log_value >= 0.0 ? 1.0 : deterministic_exp_nonpositive(log_value);
}

// Q(a, z) by the continued fraction, for z >= a + 1.
double upper_by_fraction(int twice_a, double z) {
    const double a = 0.5 * twice_a;
    double b = z + 1.0 - a;
    double c = 1.0 / TINY;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i < MAX_TERMS; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < TINY) d = TINY;
        c = b + an / c;
        if (std::fabs(c) < TINY) c = TINY;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < EPSILON) break;
    }
    const double log_value = log_prefactor(twice_a, z) + deterministic_log(h);
    return log_value >= 0.0 ? 1.0 : exp_any(log_value);
}

}  // namespace

double regularized_gamma_upper(int twice_a, double z) {
    if (std::isnan(z) || twice_a < 1) return NAN;
    if (z <= 0.0) return 1.0;
    if (std::isinf(z)) return 0.0;
    const double a = 0.5 * twice_a;
    if (z < a + 1.0) return 1.0 - lower_by_series(twice_a, z);
    return upper_by_fraction(twice_a, z);
}

double chi_square_upper_tail(double x, int degrees_of_freedom) {
    if (std::isnan(x) || degrees_of_freedom < 1) return NAN;
    if (x <= 0.0) return 1.0;
    return regularized_gamma_upper(degrees_of_freedom, 0.5 * x);
}

}  // namespace raffle
