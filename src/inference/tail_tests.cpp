/*
 * Turns the observed estimates and the sorted reference samples into tail counts with their
 * p-values.
 */
#include "inference/tail_tests.h"

namespace raffle {

namespace {

TailTest tail_test(const std::vector<double>& sorted_samples, double estimate, Tail tail) {
    const int count = tail_count(sorted_samples, estimate, tail);
    return {tail, count, tail_probability(count, static_cast<int>(sorted_samples.size()))};
}

}  // namespace

TailTests tail_tests(const DataSet& data, const Estimates& observed, const ReferenceSamples& samples) {
    TailTests tests;
    tests.observed = observed;
    // Taken from the zero-t set alone; each p divides by its own sample's size, so the sets must
    // match in length.
    tests.replicates = static_cast<int>(samples.zero_t_samples.size());
    tests.r_test = tail_test(samples.inputted_r_samples, observed.r, tail_beyond_null(observed.r, data.r0));
    tests.t_test = tail_test(samples.inputted_t_samples, observed.t, tail_beyond_null(observed.t, data.t0));
    tests.zero_t_test = tail_test(samples.zero_t_samples, observed.t, Tail::upper);
    // An empty set leaves has_free_r_test false and skips a division of 0 by 0, which would make p
    // NaN.
    if (!samples.free_r_zero_t_samples.empty()) {
        tests.has_free_r_test = true;
        tests.free_r = free_r_at_zero(data);
        tests.free_r_zero_t_test = tail_test(samples.free_r_zero_t_samples, observed.t, Tail::upper);
    }
    return tests;
}

}  // namespace raffle
