/*
 * Runs many searches in step: load puts a count set into a lane, the kernel answers the running
 * searches' questions in one pass over the rows, and take_answers advances the searches and
 * refills the lanes that finished. A group's asking mask ties these together, with bit i set while
 * lane i has a fit. The arrays are interleaved by lane, so one lane can be reloaded without
 * touching its neighbours.
 */
#include "estimate/side_by_side_fitter.h"

#include <cmath>

namespace raffle {

SideBySideFitter::SideBySideFitter(const LikelihoodModel& model) : SideBySideFitter(model, chosen_lane_kernels()) {}

// The buffers get their final size here, so the pointers kept in shared stay valid; the model is
// held by pointer and must outlive the fitter. With 1000 summed rows, 600 distinct ratios are
// shared and 800 are not.
SideBySideFitter::SideBySideFitter(const LikelihoodModel& model, const LaneKernels& kernels)
    : model_(&model),
      kernels_(kernels),
      counts_(model.data().rows.size()),
      share_ratios_(static_cast<double>(model.distinct_log_ratio().size()) <=
                    SHARED_RATIOS_AT_MOST * static_cast<double>(model.summed_rows().size())) {
    const auto width = static_cast<std::size_t>(kernels.width);
    const std::size_t cells = model.summed_rows().size() * width;
    for (Group& group : groups_) {
        group.lanes.resize(width);
        group.successes.assign(cells, 0.0);
        group.failures.assign(cells, 0.0);
        group.saturated.assign(cells, 0.0);
        if (share_ratios_) {
            group.ratio_parts.assign(3 * model.distinct_log_ratio().size() * width, 0.0);
            group.shared = {model.ratio_of_row().data(), model.distinct_log_ratio().data(),
                            static_cast<int>(model.distinct_log_ratio().size()), group.ratio_parts.data()};
        }
    }
}

void SideBySideFitter::load(Group& group, int lane_index, const NextCounts& next) {
    Lane& lane = group.lanes[static_cast<std::size_t>(lane_index)];
    lane.job = next(counts_);
    // Each lane that ends asks again, so next must go on returning a negative number: with 3 sets
    // and two groups of 8 lanes, 13 of the first 16 calls already find none.
    if (lane.job < 0) {
        group.asking &= ~(1u << lane_index);
        return;
    }
    group.asking |= 1u << lane_index;
    prepare_log_likelihood(*model_, counts_, lane.terms);
    const auto width = static_cast<std::size_t>(kernels_.width);
    for (std::size_t row = 0; row < model_->summed_rows().size(); ++row) {
        // With 8 lanes, row 2 of lane 3 lands in cell 2 * 8 + 3 = 19.
        const std::size_t cell = row * width + static_cast<std::size_t>(lane_index);
        group.successes[cell] = lane.terms.successes[row];
        group.failures[cell] = lane.terms.failures[row];
        group.saturated[cell] = lane.terms.saturated[row];
    }
    start_search_lane(group.searches, lane_index, lane.terms.log_reference);
}

SideBySideRows SideBySideFitter::rows_of(const Group& group) const {
    return {model_->log_ratio().data(),
            model_->trials().data(),
            group.successes.data(),
            group.failures.data(),
            group.saturated.data(),
            static_cast<int>(model_->summed_rows().size()),
            share_ratios_ ? &group.shared : nullptr};
}

void SideBySideFitter::take_answers(Group& group, unsigned left, const NextCounts& next, const FitDone& done) {
    const auto lanes = static_cast<std::size_t>(kernels_.width);
    // The lanes whose values need more than the sums (a subnormal or
    // non-finite point, an infinite sum, rows with a zero quantity): each as
    // log_likelihood_ratio forms it.
    for (std::size_t lane = 0; left != 0 && lane < lanes; ++lane) {
        if (((left >> lane) & 1u) == 0) continue;
        // The search minimises, so the ratio is negated. These answers must be in place before the
        // kernel call below takes them.
        group.answers[lane] = -log_likelihood_ratio(group.lanes[lane].terms, group.searches.question_r[lane],
                                                    group.searches.question_t[lane]);
    }
    const unsigned finished = kernels_.take_answers(group.searches, group.answers, group.asking);
    // For finished = 0b101 this handles lanes 0 and 2 and stops at lane 3, where the shift leaves
    // zero.
    for (std::size_t lane = 0; finished >> lane != 0; ++lane) {
        if (((finished >> lane) & 1u) == 0) continue;
        // done must come before load, which overwrites the job, terms and simplex that done is
        // given.
        done(group.lanes[lane].job, estimates_of(search_lane_simplex(group.searches, static_cast<int>(lane))),
             group.lanes[lane].terms);
        load(group, static_cast<int>(lane), next);
    }
}

void SideBySideFitter::fit_all(const NextCounts& next, const FitDone& done) {
    const bool no_zero_rows = model_->zero_quantity_rows().empty();
    for (Group& group : groups_) {
        group.asking = 0;
        for (int lane = 0; lane < kernels_.width; ++lane) load(group, lane, next);
    }
    for (;;) {
        Group& first = groups_[0];
        Group& second = groups_[1];
        // Once one group has drained, the other goes on alone through the single-group kernel; the
        // run ends when both masks are zero.
        if (first.asking != 0 && second.asking != 0) {
            const SideBySideRows rows[2] = {rows_of(first), rows_of(second)};
            unsigned left[2];
            kernels_.answer_paired_questions({{&rows[0], &rows[1]},
                                              {&first.searches, &second.searches},
                                              {first.asking, second.asking},
                                              {first.answers, second.answers},
                                              left},
                                             no_zero_rows);
            take_answers(first, left[0], next, done);
            take_answers(second, left[1], next, done);
            continue;
        }
        Group* asking = first.asking != 0 ? &first : second.asking != 0 ? &second : nullptr;
        if (asking == nullptr) return;
        const unsigned left = kernels_.answer_questions(rows_of(*asking), asking->searches, asking->asking,
                                                        no_zero_rows, asking->answers);
        take_answers(*asking, left, next, done);
    }
}

}  // namespace raffle
