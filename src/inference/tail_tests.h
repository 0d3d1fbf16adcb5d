// The three Monte Carlo tests of the observed estimates against the sorted
// reference samples:
//   r test       null (r0, t0), r_hat in inputted_r_samples, upper tail when
//                r_hat > r0, else lower;
//   t test       null (r0, t0), t_hat in inputted_t_samples, upper tail when
//                t_hat > t0, else lower;
//   zero-t test  null (r0, 0), t_hat in zero_t_samples, always the upper tail;
//   and, where the third set of replicates was drawn, the test of t = 0 with
//   r left free: null (r~, 0), t_hat in free_r_zero_t_samples, the upper tail.
// Each gives a count of samples in the tail and p = count / replicates.
#pragma once

#include "data/data_set.h"
#include "estimate/fit.h"
#include "inference/tail_count.h"
#include "replicate/reference_samples.h"

namespace raffle {

struct TailTest {
    Tail tail = Tail::upper;
    int count = 0;
    double p = 0.0;
};

struct TailTests {
    Estimates observed;
    int replicates = 0;
    TailTest r_test;
    TailTest t_test;
    TailTest zero_t_test;
    bool has_free_r_test = false;
    double free_r = 0.0;  // r~, as the replicates were drawn with it
    TailTest free_r_zero_t_test;
};

TailTests tail_tests(const DataSet& data, const Estimates& observed, const ReferenceSamples& samples);

}  // namespace raffle
