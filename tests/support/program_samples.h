// The job of the program's hypotheses on a data set (inference/tested_hypotheses.h)
// with reference samples given by hand, for the reports' tests: r and t
// under (r0, t0) (its likelihood ratios given, or else t's), t under
// (r0, 0), and where given t under (r~, 0).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "inference/tested_hypotheses.h"
#include "replicate/analysis_job.h"
#include "replicate/reference_samples.h"

namespace raffle::testing {

struct ProgramSamples {
    AnalysisJob job;
    ReferenceSamples samples;
};

inline ProgramSamples program_samples(const DataSet& data, const std::vector<double>& r, const std::vector<double>& t,
                                      const std::vector<double>& zero_t,
                                      const std::optional<std::vector<double>>& free_r_t = std::nullopt,
                                      const std::optional<std::vector<double>>& likelihood_ratio = std::nullopt) {
    ProgramSamples made{AnalysisJob{{}, {}, data, tested_hypotheses(data, {free_r_t.has_value()})}, {}};
    const std::vector<Hypothesis>& hypotheses = made.job.hypotheses;
    made.samples = samples_kept_by(hypotheses);
    const std::size_t inputted = *hypothesis_index(hypotheses, INPUTTED_HYPOTHESIS);
    made.samples.of(inputted, Statistic::r) = r;
    made.samples.of(inputted, Statistic::t) = t;
    made.samples.of(inputted, Statistic::likelihood_ratio) = likelihood_ratio.value_or(t);
    made.samples.of(*hypothesis_index(hypotheses, ZERO_T_HYPOTHESIS), Statistic::t) = zero_t;
    if (free_r_t) made.samples.of(*hypothesis_index(hypotheses, FREE_R_ZERO_T_HYPOTHESIS), Statistic::t) = *free_r_t;
    return made;
}

}  // namespace raffle::testing
