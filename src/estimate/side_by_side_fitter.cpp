#include "estimate/side_by_side_fitter.h"

#include <cmath>

namespace raffle {

SideBySideFitter::SideBySideFitter(const LikelihoodModel& model) : SideBySideFitter(model, chosen_lane_kernels()) {}

SideBySideFitter::SideBySideFitter(const LikelihoodModel& model, const LaneKernels& kernels)
    : model_(&model),
      kernels_(kernels),
      lanes_(static_cast<std::size_t>(kernels.width)),
      counts_(model.data().rows.size()) {
    const std::size_t cells = model.summed_rows().size() * static_cast<std::size_t>(kernels.width);
    successes_.assign(cells, 0.0);
    failures_.assign(cells, 0.0);
    saturated_.assign(cells, 0.0);
}

void SideBySideFitter::load(int lane_index, const NextCounts& next) {
    Lane& lane = lanes_[static_cast<std::size_t>(lane_index)];
    lane.job = next(counts_);
    if (lane.job < 0) return;
    prepare_log_likelihood(*model_, counts_, lane.terms);
    const auto width = static_cast<std::size_t>(kernels_.width);
    for (std::size_t row = 0; row < model_->summed_rows().size(); ++row) {
        const std::size_t cell = row * width + static_cast<std::size_t>(lane_index);
        successes_[cell] = lane.terms.successes[row];
        failures_[cell] = lane.terms.failures[row];
        saturated_[cell] = lane.terms.saturated[row];
    }
    start_search_lane(searches_, lane_index, lane.terms.log_reference);
}

void SideBySideFitter::fit_all(const NextCounts& next, const FitDone& done) {
    const auto lanes = static_cast<std::size_t>(kernels_.width);
    const SideBySideRows rows{model_->log_ratio().data(), model_->trials().data(), successes_.data(),
                              failures_.data(), saturated_.data(), static_cast<int>(model_->summed_rows().size())};
    const bool no_zero_rows = model_->zero_quantity_rows().empty();
    double answers[MAX_SEARCH_LANES];
    unsigned asking = 0;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        load(static_cast<int>(lane), next);
        if (lanes_[lane].job >= 0) asking |= 1u << lane;
    }
    while (asking != 0) {
        // The lanes whose values need more than the sums (a subnormal or
        // non-finite point, an infinite sum, rows with a zero quantity):
        // each as log_likelihood_ratio forms it.
        const unsigned left = kernels_.answer_questions(rows, searches_, asking, no_zero_rows, answers);
        for (std::size_t lane = 0; left != 0 && lane < lanes; ++lane) {
            if (((left >> lane) & 1u) == 0) continue;
            answers[lane] =
                -log_likelihood_ratio(lanes_[lane].terms, searches_.question_r[lane], searches_.question_t[lane]);
        }
        kernels_.take_answers(searches_, answers, asking);

        for (std::size_t lane = 0; lane < lanes; ++lane) {
            if (((asking >> lane) & 1u) == 0 || !search_lane_finished(searches_, static_cast<int>(lane))) continue;
            done(lanes_[lane].job, estimates_of(search_lane_simplex(searches_, static_cast<int>(lane))), lanes_[lane].terms);
            load(static_cast<int>(lane), next);
            if (lanes_[lane].job < 0) asking &= ~(1u << lane);
        }
    }
}

}  // namespace raffle
