// Monte Carlo tail counts of an estimate within a sorted reference sample:
// the number of samples greater than or equal to it (upper tail) or less than
// or equal to it (lower tail), found by scanning inwards from the matching
// end until the first sample outside the tail; and, for an observation whose
// maximum is at a boundary of t, the count with the replicates of its class
// as ties.
#pragma once

#include <span>

#include "estimate/fit_boundary.h"

namespace raffle {

enum class Tail { upper, lower };

int tail_count(std::span<const double> sorted_samples, double estimate, Tail tail);

// The tail of a test against a null value: the upper tail only when the
// estimate is strictly greater than the null value in its single-precision
// form, widened to double; otherwise the lower tail.
Tail tail_beyond_null(double estimate, float null_value);

// The tail of a test of t whose observation's maximum is at a boundary
// (estimate/fit_boundary.h), against a null value: at t = 0 the lower tail
// when the null's t is above 0, else the upper (an estimate equal to the
// null's value, where the upper tail holds every replicate); at
// t = +infinity the upper tail.
Tail boundary_tail(FitClass observed, float null_value);

// The tail count of a test of t whose observation's maximum is at a
// boundary, from the sorted sample of the replicates' classes (FitClass as
// numbers). The observed estimate is the boundary itself, 0 or +infinity;
// each replicate of its class has the same estimate, a tie, counted in the
// tail as a sample equal to the estimate is; no other replicate lies at or
// beyond the boundary, since an interior maximum has 0 < t < infinity and
// the other boundary is the far end. So the tail towards the boundary (the
// lower at 0, the upper at infinity) holds exactly the ties, and the other
// tail every replicate.
struct BoundaryCount {
    int count = 0;
    int ties = 0;  // replicates of the observation's class
};
BoundaryCount boundary_tail_count(std::span<const double> sorted_classes, FitClass observed, Tail tail);

// A count as a tail probability: count / replicates, in double precision.
double tail_probability(int count, int replicates);

// The Monte Carlo p that counts the observed data among the replicates,
// never 0: (count + 1) / (replicates + 1), in double precision.
double p_plus_one(long long count, long long replicates);

}  // namespace raffle
