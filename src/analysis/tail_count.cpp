/*
 * Counts the sorted reference samples at least as extreme as an estimate and scales the count to a
 * probability.
 */
#include "analysis/tail_count.h"

namespace raffle {

// Each scan stops at the first sample outside the tail, so the samples must be in ascending order;
// ties count.
int tail_count(const std::array<double, REPLICATES>& sorted_samples, double estimate, Tail tail) {
    int count = 0;
    if (tail == Tail::upper) {
        for (int index = REPLICATES - 1;
             index >= 0 && sorted_samples[static_cast<std::size_t>(index)] >= estimate; --index)
            ++count;
    } else {
        for (int index = 0;
             index < REPLICATES && sorted_samples[static_cast<std::size_t>(index)] <= estimate; ++index)
            ++count;
    }
    return count;
}

Tail tail_beyond_null(double estimate, float null_value) {
    return estimate > static_cast<double>(null_value) ? Tail::upper : Tail::lower;
}

double tail_probability(int count) { return static_cast<double>(count) / 100000.0; }

}  // namespace raffle
