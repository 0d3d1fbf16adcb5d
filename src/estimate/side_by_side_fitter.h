// Fits of many count sets over one data set, several at a time: one search
// per lane of the widest kernel the processor runs (eight on AVX-512), each
// asking for one value at a time, all lanes' values formed in one pass over
// the rows and all lanes' answers taken in one pass of vector operations
// (estimate/simplex_search.h). A lane whose fit ends takes the next count set
// at once, so the lanes stay full until the count sets run out. Two such
// groups of searches run, their values formed in the same pass over the
// rows, so that one group's operations fill the other's waits (each row's
// term is a chain of about 110 cycles of latency; doc/kernel_cycles.md
// measures the gain).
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
    // Each group's SharedRatios points into the group's own storage.
    SideBySideFitter(const SideBySideFitter&) = delete;
    SideBySideFitter& operator=(const SideBySideFitter&) = delete;

    // Fits count sets until `next` has no more, telling each result to `done`
    // as its fit ends (not in the order the sets came).
    void fit_all(const NextCounts& next, const FitDone& done);

    int width() const { return kernels_.width; }

    // The sums form each distinct log ratio's z parts once (SharedRatios)
    // where the distinct ratios are at most this share of the rows.
    static constexpr double SHARED_RATIOS_AT_MOST = 0.7;

private:
    struct Lane {
        long job = -1;
        LogLikelihoodTerms terms;
    };
    struct Group {
        std::vector<Lane> lanes;
        SearchLanes searches = {};
        std::vector<double> successes;  // row-major, `width` lanes per row
        std::vector<double> failures;
        std::vector<double> saturated;
        std::vector<double> ratio_parts;  // SharedRatios::parts
        SharedRatios shared;
        unsigned asking = 0;  // the lanes with a search running
        double answers[MAX_SEARCH_LANES] = {};
    };

    // Starts lane `lane` of the group on the next count set, if there is one.
    void load(Group& group, int lane, const NextCounts& next);
    SideBySideRows rows_of(const Group& group) const;
    // Forms the values the sums did not give, takes every asking lane's
    // answer, and hands each finished fit to `done` and its lane the next set.
    void take_answers(Group& group, unsigned left, const NextCounts& next, const FitDone& done);

    const LikelihoodModel* model_;
    LaneKernels kernels_;
    std::vector<std::int32_t> counts_;
    Group groups_[2];
    bool share_ratios_;
};

}  // namespace raffle
