// Monte Carlo tail counts of an estimate within a sorted reference sample:
// the number of samples greater than or equal to it (upper tail) or less than
// or equal to it (lower tail), found by scanning inwards from the matching
// end until the first sample outside the tail.
#pragma once

#include <span>

namespace raffle {

enum class Tail { upper, lower };

int tail_count(std::span<const double> sorted_samples, double estimate, Tail tail);

// The tail of a test against a null value: the upper tail only when the
// estimate is strictly greater than the null value in its single-precision
// form, widened to double; otherwise the lower tail.
Tail tail_beyond_null(double estimate, float null_value);

// A count as a tail probability: count / replicates, in double precision.
double tail_probability(int count, int replicates);

// The Monte Carlo p that counts the observed data among the replicates,
// never 0: (count + 1) / (replicates + 1), in double precision.
double p_plus_one(long long count, long long replicates);

}  // namespace raffle
