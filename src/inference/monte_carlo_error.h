// The Monte Carlo error of a tail probability estimated as p = count / N from
// N replicates: the standard error sqrt(p (1 - p) / N), and Wilson's score
// interval for the probability that infinitely many replicates would give,
//     (p + z^2 / 2N  +-  z sqrt(p (1 - p) / N + z^2 / 4N^2)) / (1 + z^2 / N),
// z = 1.959963984540054 for 95%. Unlike p +- z SE it stays within [0, 1] and
// is not empty when the count is 0 or N.
#pragma once

namespace raffle {

inline constexpr double NORMAL_QUANTILE_975 = 1.959963984540054;

struct ProportionError {
    double standard_error = 0.0;
    double lower = 0.0;  // Wilson's 95% interval
    double upper = 0.0;
};

// NaN everywhere when replicates is 0 or less.
ProportionError monte_carlo_error(long long count, long long replicates);

}  // namespace raffle
