#include "estimate/side_by_side_fitter.h"

#include <cmath>

namespace raffle {

namespace {

SideBySideKernel widest_kernel() {
    SideBySideKernel kernels[4];
    const int count = available_side_by_side_kernels(kernels, 4);
    return kernels[count - 1];
}

}  // namespace

void start_search_lane(SearchLanes& lanes, int lane, double log_reference) {
    Simplex start;
    initial_simplex(start);
    const auto j = static_cast<std::size_t>(lane);
    for (std::size_t i = 0; i < 3; ++i) {
        lanes.vertex_r[i][j] = start.vertices[i][0];
        lanes.vertex_t[i][j] = start.vertices[i][1];
        lanes.value[i][j] = 0.0;
    }
    lanes.sum_r[j] = lanes.sum_t[j] = 0.0;
    lanes.step[j] = static_cast<double>(LaneStep::start_vertex);
    lanes.vertex[j] = 0.0;
    lanes.best[j] = lanes.worst[j] = lanes.next_worst[j] = 0.0;
    lanes.trial_r[j] = lanes.trial_t[j] = lanes.saved[j] = 0.0;
    lanes.evaluations[j] = 0.0;
    lanes.stopped_by_limit[j] = 0.0;
    lanes.question_r[j] = start.vertices[0][0];
    lanes.question_t[j] = start.vertices[0][1];
    lanes.log_reference[j] = log_reference;
}

SideBySideFitter::SideBySideFitter(const LikelihoodModel& model) : SideBySideFitter(model, widest_kernel()) {}

SideBySideFitter::SideBySideFitter(const LikelihoodModel& model, const SideBySideKernel& kernel)
    : model_(&model),
      kernel_(kernel),
      lanes_(static_cast<std::size_t>(kernel.width)),
      counts_(model.data().rows.size()) {
    const std::size_t cells = model.summed_rows().size() * static_cast<std::size_t>(kernel.width);
    successes_.assign(cells, 0.0);
    failures_.assign(cells, 0.0);
    saturated_.assign(cells, 0.0);
}

void SideBySideFitter::load(int lane_index, const NextCounts& next) {
    Lane& lane = lanes_[static_cast<std::size_t>(lane_index)];
    lane.job = next(counts_);
    if (lane.job < 0) return;
    prepare_log_likelihood(*model_, counts_, lane.terms);
    const auto width = static_cast<std::size_t>(kernel_.width);
    for (std::size_t row = 0; row < model_->summed_rows().size(); ++row) {
        const std::size_t cell = row * width + static_cast<std::size_t>(lane_index);
        successes_[cell] = lane.terms.successes[row];
        failures_[cell] = lane.terms.failures[row];
        saturated_[cell] = lane.terms.saturated[row];
    }
    start_search_lane(searches_, lane_index, lane.terms.log_reference);
}

void SideBySideFitter::fit_all(const NextCounts& next, const FitDone& done) {
    const auto lanes = static_cast<std::size_t>(kernel_.width);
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
        const unsigned left = kernel_.answer_questions(rows, searches_, asking, no_zero_rows, answers);
        for (std::size_t lane = 0; left != 0 && lane < lanes; ++lane) {
            if (((left >> lane) & 1u) == 0) continue;
            answers[lane] =
                -log_likelihood_ratio(lanes_[lane].terms, searches_.question_r[lane], searches_.question_t[lane]);
        }
        kernel_.take_answers(searches_, answers, asking);

        for (std::size_t lane = 0; lane < lanes; ++lane) {
            if (((asking >> lane) & 1u) == 0 ||
                searches_.step[lane] != static_cast<double>(LaneStep::finished))
                continue;
            done(lanes_[lane].job, {std::fabs(searches_.vertex_r[0][lane]), std::fabs(searches_.vertex_t[0][lane]),
                                    static_cast<long>(searches_.evaluations[lane]),
                                    searches_.stopped_by_limit[lane] != 0.0, -searches_.value[0][lane]});
            load(static_cast<int>(lane), next);
            if (lanes_[lane].job < 0) asking &= ~(1u << lane);
        }
    }
}

}  // namespace raffle
