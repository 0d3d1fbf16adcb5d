/*
 * Estimates one replicate's seconds from the shape of the data alone: the mean trials a row sets
 * the evaluations of a fit, the rows set the price of each evaluation, and the draw is added
 * before the hypotheses multiply both.
 */
#include "replicate/replicate_cost.h"

#include <algorithm>
#include <numbers>

#include "estimate/deterministic_math.h"
#include "simulate/count_simulation.h"

namespace raffle {

double fit_evaluations(const DataSet& data) {
    // Without rows there is no mean to take, and the division below would be by zero.
    if (data.rows.empty()) return FEW_TRIALS_EVALUATIONS;
    const double mean_trials = static_cast<double>(draws_per_simulation(data)) / static_cast<double>(data.rows.size());
    // The program's own logarithm, so that the blocks are the same on every platform.
    const double log2_trials = deterministic_log(std::max(1.0, mean_trials)) / std::numbers::ln2;
    // A mean of 2^17 trials gives (17 - 15) / (20 - 15) = 0.4, hence 140 + 0.4 * 1060 = 564
    // evaluations.
    const double place = (log2_trials - FEW_TRIALS_LOG2) / (MANY_TRIALS_LOG2 - FEW_TRIALS_LOG2);
    return FEW_TRIALS_EVALUATIONS + std::clamp(place, 0.0, 1.0) * (MANY_TRIALS_EVALUATIONS - FEW_TRIALS_EVALUATIONS);
}

double replicate_seconds(const DataSet& data, GeneratorKind generator, int hypotheses) {
    const auto rows = static_cast<double>(data.rows.size());
    const double draw = generator == GeneratorKind::classic
                            ? rows * CLASSIC_DRAW_ROW_SECONDS +
                                  static_cast<double>(draws_per_simulation(data)) * CLASSIC_DRAW_TRIAL_SECONDS
                            : rows * PRECISE_DRAW_ROW_SECONDS;
    const double fit = fit_evaluations(data) * (EVALUATION_SECONDS + rows * EVALUATION_ROW_SECONDS);
    return static_cast<double>(hypotheses) * (draw + fit);
}

}  // namespace raffle
