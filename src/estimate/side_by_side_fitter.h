// Fits of many count sets over one data set, several at a time: one search
// per lane of the widest kernel the processor runs (eight on AVX-512), each
// asking for one value at a time, all lanes' values formed in one pass over
// the rows and all lanes' answers taken in one pass of vector operations
// (estimate/simplex_search.h). A lane whose fit ends takes the next count set
// at once, so the lanes stay full until the count sets run out.
//
// Every value is the one a Fitter forms for the same counts and point, to the
// bit (the same deviance sum in the same order, the same logarithm, the same
// special cases), so each fit takes the same path and gives the same
// estimates as it would alone.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "estimate/fit.h"
#include "estimate/lane_kernels.h"
#include "estimate/simplex_search.h"

namespace raffle {

class SideBySideFitter {
public:
    // The next count set to fit: fills `counts` (one per row) and returns its
    // number, or a negative number when there are no more.
    using NextCounts = std::function<long(std::span<std::int32_t> counts)>;
    // Told with the estimates the fit's own terms, so that a caller can
    // evaluate the same counts elsewhere without preparing them again.
    using FitDone = std::function<void(long job, const Estimates& estimates, const LogLikelihoodTerms& terms)>;

    explicit SideBySideFitter(const LikelihoodModel& model);
    SideBySideFitter(const LikelihoodModel& model, const LaneKernels& kernels);

    // Fits count sets until `next` has no more, telling each result to `done`
    // as its fit ends (not in the order the sets came).
    void fit_all(const NextCounts& next, const FitDone& done);

    int width() const { return kernels_.width; }

private:
    struct Lane {
        long job = -1;
        LogLikelihoodTerms terms;
    };

    // Starts lane `lane` on the next count set, if there is one.
    void load(int lane, const NextCounts& next);

    const LikelihoodModel* model_;
    LaneKernels kernels_;
    std::vector<Lane> lanes_;
    SearchLanes searches_ = {};
    std::vector<std::int32_t> counts_;
    std::vector<double> successes_;  // row-major, `width` lanes per row
    std::vector<double> failures_;
    std::vector<double> saturated_;
};

}  // namespace raffle
