#include "inference/joint_test.h"

#include <algorithm>

#include "inference/chi_square.h"
#include "inference/tail_count.h"

namespace raffle {

JointTest joint_test(const ObservedFit& observed, const ReferenceSamples& samples) {
    const DataSet& data = observed.model().data();
    JointTest result;
    result.statistic = 2.0 * (observed.estimates.log_likelihood_ratio -
                              log_likelihood_ratio(observed.terms, data.r0, data.t0));
    result.replicates = static_cast<int>(samples.joint_statistic_samples.size());
    const int count = tail_count(samples.joint_statistic_samples, result.statistic, Tail::upper);
    result.test = {Tail::upper, count, tail_probability(count, result.replicates)};
    result.chi_square_p = chi_square_upper_tail(std::max(0.0, result.statistic), 2);
    return result;
}

}  // namespace raffle
