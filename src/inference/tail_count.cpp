/*
 * Turns a sorted reference sample and an observed value into a tail count, and a count into a
 * probability. A caller first chooses the tail, from the estimate or from the boundary class, then
 * counts in it, then divides; the functions share no state.
 */
#include "inference/tail_count.h"

#include <algorithm>

namespace raffle {

int tail_count(std::span<const double> sorted_samples, double estimate, Tail tail) {
    const int size = static_cast<int>(sorted_samples.size());
    int count = 0;
    if (tail == Tail::upper) {
        // The scan needs ascending order and costs only as many steps as the tail holds. Ties
        // count in both tails: for samples 1, 2, 2, 5 and an estimate of 2, the upper count is 3
        // and so is the lower.
        for (int index = size - 1; index >= 0 && sorted_samples[static_cast<std::size_t>(index)] >= estimate; --index)
            ++count;
    } else {
        for (int index = 0; index < size && sorted_samples[static_cast<std::size_t>(index)] <= estimate; ++index)
            ++count;
    }
    return count;
}

Tail tail_beyond_null(double estimate, float null_value) {
    return estimate > static_cast<double>(null_value) ? Tail::upper : Tail::lower;
}

Tail boundary_tail(FitClass observed, float null_value) {
    if (observed == FitClass::at_zero) return null_value > 0.0f ? Tail::lower : Tail::upper;
    return Tail::upper;
}

BoundaryCount boundary_tail_count(std::span<const double> sorted_classes, FitClass observed, Tail tail) {
    const double observed_class = static_cast<double>(observed);
    BoundaryCount found;
    found.ties = static_cast<int>(std::count(sorted_classes.begin(), sorted_classes.end(), observed_class));
    const Tail towards_boundary = observed == FitClass::at_zero ? Tail::lower : Tail::upper;
    found.count = tail == towards_boundary ? found.ties : static_cast<int>(sorted_classes.size());
    return found;
}

double tail_probability(int count, int replicates) {
    return static_cast<double>(count) / static_cast<double>(replicates);
}

double p_plus_one(long long count, long long replicates) {
    // With no replicate in the tail of 999, this gives 1 / 1000 = 0.001.
    return static_cast<double>(count + 1) / static_cast<double>(replicates + 1);
}

}  // namespace raffle
