#include "estimate/side_by_side_fitter.h"

#include <cfloat>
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
    // Per lane: the question's |r| and |t| where its value comes from the
    // sums (r = 1, t = 0 elsewhere, harmless arguments), the logarithm's
    // argument (r, or 1 where r is not normal), ln r, the sum and the answer.
    double r[MAX_SEARCH_LANES], t[MAX_SEARCH_LANES], normal_r[MAX_SEARCH_LANES], log_r[MAX_SEARCH_LANES];
    double sums[MAX_SEARCH_LANES], answers[MAX_SEARCH_LANES];
    bool summed[MAX_SEARCH_LANES];
    unsigned asking = 0;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        load(static_cast<int>(lane), next);
        if (lanes_[lane].job >= 0) asking |= 1u << lane;
    }
    while (asking != 0) {
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            summed[lane] = false;
            r[lane] = 1.0;
            t[lane] = 0.0;
            if (((asking >> lane) & 1u) == 0) continue;
            const double lane_r = std::fabs(searches_.question_r[lane]);
            const double lane_t = std::fabs(searches_.question_t[lane]);
            if (std::isnan(lane_r) || std::isnan(lane_t) || !evaluated_by_deviance_sum(lane_r, lane_t)) continue;
            summed[lane] = true;
            r[lane] = lane_r;
            t[lane] = lane_t;
        }
        // The lane logarithm takes normal numbers; a subnormal r is rare.
        for (std::size_t lane = 0; lane < lanes; ++lane) normal_r[lane] = r[lane] < DBL_MIN ? 1.0 : r[lane];
        kernel_.logs(normal_r, log_r);
        for (std::size_t lane = 0; lane < lanes; ++lane)
            if (r[lane] < DBL_MIN) log_r[lane] = deterministic_log(r[lane]);
        kernel_.sums(rows, t, log_r, sums);

        for (std::size_t lane = 0; lane < lanes; ++lane) {
            answers[lane] = 0.0;
            if (((asking >> lane) & 1u) == 0) continue;
            const LogLikelihoodTerms& terms = lanes_[lane].terms;
            double ratio;
            if (summed[lane]) {
                // As log_likelihood_ratio_from_sum, whose zero rows add +0.0 when there are none.
                ratio = -sums[lane];
                if (no_zero_rows && std::isfinite(ratio)) {
                    ratio = ratio + 0.0;
                } else {
                    ratio = log_likelihood_ratio_from_sum(terms, r[lane], t[lane], sums[lane]);
                }
            } else {
                ratio = log_likelihood_ratio(terms, searches_.question_r[lane], searches_.question_t[lane]);
            }
            answers[lane] = -ratio;
        }
        kernel_.take_answers(searches_, answers, asking);

        for (std::size_t lane = 0; lane < lanes; ++lane) {
            if (((asking >> lane) & 1u) == 0 ||
                searches_.step[lane] != static_cast<double>(LaneStep::finished))
                continue;
            done(lanes_[lane].job, {std::fabs(searches_.vertex_r[0][lane]), std::fabs(searches_.vertex_t[0][lane]),
                                    static_cast<long>(searches_.evaluations[lane]),
                                    searches_.stopped_by_limit[lane] != 0.0});
            load(static_cast<int>(lane), next);
            if (lanes_[lane].job < 0) asking &= ~(1u << lane);
        }
    }
}

}  // namespace raffle
