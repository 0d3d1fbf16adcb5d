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
    for (Lane& lane : lanes_) lane.search = SimplexSearch<LikelihoodConverged>(LikelihoodConverged{&lane.terms});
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
    lane.search.start();
}

void SideBySideFitter::fit_all(const NextCounts& next, const FitDone& done) {
    const auto lanes = static_cast<std::size_t>(kernel_.width);
    const SideBySideRows rows{model_->log_ratio().data(), model_->trials().data(), successes_.data(),
                              failures_.data(), saturated_.data(), static_cast<int>(model_->summed_rows().size())};
    const bool no_zero_rows = model_->zero_quantity_rows().empty();
    // Per lane: the point's |r| and |t| where its value comes from the sums
    // (r = 1, t = 0 elsewhere, harmless arguments), the logarithm's argument
    // (r, or 1 where r is not normal), ln r and the sum.
    std::vector<double> r(lanes), t(lanes), normal_r(lanes), log_r(lanes), sums(lanes);
    std::vector<char> summed(lanes);
    auto read_question = [&](std::size_t lane) {
        summed[lane] = 0;
        r[lane] = 1.0;
        t[lane] = 0.0;
        if (lanes_[lane].job < 0) return;
        const double* point = lanes_[lane].search.point();
        const double lane_r = std::fabs(point[0]);
        const double lane_t = std::fabs(point[1]);
        if (std::isnan(lane_r) || std::isnan(lane_t) || !evaluated_by_deviance_sum(lane_r, lane_t)) return;
        summed[lane] = 1;
        r[lane] = lane_r;
        t[lane] = lane_t;
    };
    std::size_t active = 0;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        load(static_cast<int>(lane), next);
        if (lanes_[lane].job >= 0) ++active;
        read_question(lane);
    }
    while (active > 0) {
        // The lane logarithm takes normal numbers; a subnormal r is rare.
        for (std::size_t lane = 0; lane < lanes; ++lane) normal_r[lane] = r[lane] < DBL_MIN ? 1.0 : r[lane];
        kernel_.logs(normal_r.data(), log_r.data());
        for (std::size_t lane = 0; lane < lanes; ++lane)
            if (r[lane] < DBL_MIN) log_r[lane] = deterministic_log(r[lane]);
        kernel_.sums(rows, t.data(), log_r.data(), sums.data());

        for (std::size_t lane = 0; lane < lanes; ++lane) {
            Lane& current = lanes_[lane];
            if (current.job < 0) continue;
            double ratio;
            if (summed[lane] != 0) {
                // As log_likelihood_ratio_from_sum, whose zero rows add +0.0 when there are none.
                ratio = -sums[lane];
                if (no_zero_rows && std::isfinite(ratio)) {
                    ratio = ratio + 0.0;
                } else {
                    ratio = log_likelihood_ratio_from_sum(current.terms, r[lane], t[lane], sums[lane]);
                }
            } else {
                ratio = log_likelihood_ratio(current.terms, current.search.point()[0], current.search.point()[1]);
            }
            current.search.take(-ratio);
            if (current.search.finished()) {
                const Simplex& simplex = current.search.simplex();
                done(current.job, {std::fabs(simplex.vertices[0][0]), std::fabs(simplex.vertices[0][1]),
                                   simplex.evaluations, simplex.stopped_by_limit});
                load(static_cast<int>(lane), next);
                if (current.job < 0) --active;
            }
            read_question(lane);
        }
    }
}

}  // namespace raffle
