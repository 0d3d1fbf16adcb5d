/*
 * Estimates the power of the run's tests by simulation. A second job draws replicates under each
 * alternative, and every replicate's estimate is then judged as if it had been observed, against
 * the reference samples the run already holds; the share rejected at level alpha is the power.
 * Alternatives are tied to their samples by position, through a generated name, so the job and the
 * judging must be given the same list in the same order.
 */
#include "inference/power_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "inference/joint_test.h"
#include "inference/monte_carlo_error.h"
#include "simulate/count_simulation.h"

namespace raffle {

namespace {

// The rejections among the values, `judge(estimate)` giving the TailTest the
// run would make of that estimate.
template <typename Judge>
int count_rejections(std::span<const double> values, const Judge& judge, double alpha) {
    // Sorting lets the rejections be found by binary search instead of judging each value: for
    // 10000 numbers each search takes about 14 calls of judge. This holds only while judge is
    // monotone as the searches assume, with the lower tail's estimates before the upper tail's and
    // p rising in the first part and falling in the second.
    int rejections = 0;
    std::vector<double> numbers;
    numbers.reserve(values.size());
    // Values that are no number, or at either infinity (a class's place in
    // t_by_class), are judged once for all of them.
    int not_numbers = 0;
    int below = 0;
    int above = 0;
    for (const double value : values) {
        if (std::isnan(value)) {
            ++not_numbers;
        } else if (std::isinf(value)) {
            ++(value < 0 ? below : above);
        } else {
            numbers.push_back(value);
        }
    }
    constexpr double INFINITE = std::numeric_limits<double>::infinity();
    // A judgement whose p is NaN compares false and so adds no rejections.
    if (not_numbers > 0 && judge(std::numeric_limits<double>::quiet_NaN()).p <= alpha) rejections += not_numbers;
    if (below > 0 && judge(-INFINITE).p <= alpha) rejections += below;
    if (above > 0 && judge(INFINITE).p <= alpha) rejections += above;
    std::sort(numbers.begin(), numbers.end());
    const auto begin = numbers.begin();
    const auto end = numbers.end();
    // The lower tail's estimates come first, then the upper tail's.
    const auto upper_from = std::partition_point(begin, end, [&](double e) { return judge(e).tail == Tail::lower; });
    // In the lower tail p grows with the estimate: the rejections lead.
    const auto lower_rejected = std::partition_point(begin, upper_from, [&](double e) { return judge(e).p <= alpha; });
    // In the upper tail p falls as the estimate grows: the rejections end it.
    const auto upper_rejected = std::partition_point(upper_from, end, [&](double e) { return judge(e).p > alpha; });
    // With ten sorted values, the tails split at index 4, lower rejections ending at 1 and upper
    // ones starting at 8, this adds 1 + 2 = 3.
    rejections += static_cast<int>((lower_rejected - begin) + (end - upper_rejected));
    return rejections;
}

// With no replicates the power is reported as 0, while its standard error is NaN.
TestPower test_power(std::string name, int rejections, int replicates) {
    const ProportionError error = monte_carlo_error(rejections, replicates);
    return {std::move(name), rejections, replicates > 0 ? static_cast<double>(rejections) / replicates : 0.0,
            error.standard_error};
}

// A test's power is found where its null is given: the free-r test's null
// is the observed data's own (see the header).
bool has_power(const TailTestEntry& entry, std::span<const Hypothesis> hypotheses) {
    // The index is dereferenced unchecked, so the entry must name a hypothesis of this list.
    const std::size_t index = *hypothesis_index(hypotheses, entry.hypothesis);
    return hypotheses[index].null.rule == NullRule::given;
}

// Numbered from 1. power_job stores this name and judge_power looks it up again, so both must go
// through here.
std::string alternative_name(std::size_t index) { return "alternative_" + std::to_string(index + 1); }

}  // namespace

std::vector<Alternative> curve_alternatives(const PowerCurve& curve, double r0, double t0) {
    std::vector<Alternative> points;
    // Two points at least, which keeps steps - 1 from being zero below. From 0 to 1 in 5 steps the
    // values are 0, 0.25, 0.5, 0.75 and 1, with the other parameter held at its null value.
    const int steps = std::max(2, curve.steps);
    for (int i = 0; i < steps; ++i) {
        // The ends exactly as given.
        const double value = i == steps - 1 ? curve.high : curve.low + (curve.high - curve.low) * i / (steps - 1);
        points.push_back(curve.parameter == CurveParameter::t ? Alternative{r0, value} : Alternative{value, t0});
    }
    return points;
}

std::vector<Alternative> PowerRequest::drawn(double r0, double t0) const {
    // The listed alternatives come first and the curve's points after them; power_of_tests relies
    // on this order to mark the curve's.
    std::vector<Alternative> all = alternatives;
    if (curve) {
        const std::vector<Alternative> points = curve_alternatives(*curve, r0, t0);
        all.insert(all.end(), points.begin(), points.end());
    }
    return all;
}

AnalysisJob power_job(const AnalysisJob& run, std::span<const Alternative> alternatives, int replicates) {
    // Seed, plan and data are the run's own, but its hypotheses are left out, to be replaced by
    // one for each alternative. For a run of 3 hypotheses and 1000 replicates at 20 draws a
    // simulation, classic_start moves on by 60000.
    AnalysisJob job{run.seed, run.plan, run.data, {}};
    job.plan.replicates = replicates;
    // After every draw of the run's stretches: each hypothesis of the run
    // takes one simulation's draws a replicate (replicate/hypothesis.h).
    job.plan.classic_start = run.plan.classic_start + static_cast<std::uint64_t>(run.hypotheses.size()) *
                                                          draws_per_simulation(run.data) *
                                                          static_cast<std::uint64_t>(std::max(0, run.plan.replicates));
    // One past the highest stream number in the run, so that no alternative shares a number with a
    // hypothesis of the run. If the run uses 0, 1 and 2, the alternatives take 3, 4 and so on.
    std::uint32_t number = 0;
    for (const Hypothesis& hypothesis : run.hypotheses) number = std::max(number, hypothesis.stream.number + 1);
    for (std::size_t i = 0; i < alternatives.size(); ++i)
        job.hypotheses.push_back({alternative_name(i),
                                  given_null(alternatives[i].r, alternatives[i].t),
                                  {number + static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)},
                                  {Statistic::r, Statistic::t, Statistic::likelihood_ratio, Statistic::t_by_class}});
    return job;
}

AnalysisJob power_job(const AnalysisJob& run, const PowerRequest& request) {
    return power_job(run, request.drawn(run.data.r0, run.data.t0), request.replicates);
}

// The names come in the order in which judge_power lists its results: the tail tests whose null is
// given, then the joint test if the run has its hypothesis.
std::vector<std::string> power_test_names(std::span<const Hypothesis> run_hypotheses) {
    std::vector<std::string> names;
    for (const TailTestEntry& entry : tail_tests_of(run_hypotheses))
        if (has_power(entry, run_hypotheses)) names.emplace_back(entry.name);
    if (hypothesis_index(run_hypotheses, JOINT_TEST_HYPOTHESIS)) names.emplace_back(JOINT_TEST);
    return names;
}

int tail_test_rejections(const TailTestEntry& entry, const NullHypothesis& null, const std::vector<double>& reference,
                         std::span<const double> values, double alpha, const std::vector<double>* reference_classes) {
    // Without reference_classes an infinite estimate goes to tail_test_of like any other. With
    // them, minus infinity stands for a fit at t = 0 and plus infinity for a separated one.
    return count_rejections(
        values,
        [&](double estimate) {
            // A data set at a boundary of t (t_by_class at an infinity), as
            // the run judges an observation there.
            if (reference_classes && std::isinf(estimate))
                return boundary_tail_test_of(entry, null, *reference_classes,
                                             estimate < 0 ? FitClass::at_zero : FitClass::separated);
            return tail_test_of(entry, null, reference, estimate);
        },
        alpha);
}

// joint_tail_test reports the upper tail for any statistic, so the lower part of the search is
// empty and only the largest values can be rejected.
int joint_test_rejections(const std::vector<double>& reference, std::span<const double> values, double alpha) {
    return count_rejections(
        values, [&](double statistic) { return joint_tail_test(reference, statistic); }, alpha);
}

std::vector<AlternativePower> judge_power(const AnalysisJob& run, const ReferenceSamples& run_samples,
                                          const AnalysisJob& power, const ReferenceSamples& power_samples,
                                          std::span<const Alternative> alternatives, double alpha) {
    std::vector<AlternativePower> found;
    for (std::size_t a = 0; a < alternatives.size(); ++a) {
        // This index belongs to the power job's hypotheses, while `tested` and `joint` below
        // belong to the run's; each may be used only with the samples of its own job.
        const std::size_t drawn = *hypothesis_index(power.hypotheses, alternative_name(a));
        AlternativePower result{alternatives[a], alpha, power.plan.replicates, {}};
        for (const TailTestEntry& entry : tail_tests_of(run.hypotheses)) {
            if (!has_power(entry, run.hypotheses)) continue;
            const std::size_t tested = *hypothesis_index(run.hypotheses, entry.hypothesis);
            // The tests of t judge each data set at a boundary by the run's
            // replicates' classes, where the run kept them.
            const bool by_class = entry.statistic == Statistic::t &&
                                  run.hypotheses[tested].kept.has(Statistic::fit_class) &&
                                  power.hypotheses[drawn].kept.has(Statistic::t_by_class);
            // The reference comes from the run's replicates under the null, and the values to
            // judge from those drawn under the alternative. Both switch to the class-aware form
            // together, since the infinities in t_by_class need the run's classes to be judged.
            const int rejections = tail_test_rejections(
                entry, null_point(run.hypotheses[tested].null, run.data), run_samples.of(tested, entry.statistic),
                power_samples.of(drawn, by_class ? Statistic::t_by_class : entry.statistic), alpha,
                by_class ? &run_samples.of(tested, Statistic::fit_class) : nullptr);
            result.tests.push_back(test_power(std::string(entry.name), rejections, power.plan.replicates));
        }
        if (const auto joint = hypothesis_index(run.hypotheses, JOINT_TEST_HYPOTHESIS)) {
            const int rejections = joint_test_rejections(run_samples.of(*joint, Statistic::likelihood_ratio),
                                                         power_samples.of(drawn, Statistic::likelihood_ratio), alpha);
            result.tests.push_back(test_power(std::string(JOINT_TEST), rejections, power.plan.replicates));
        }
        found.push_back(std::move(result));
    }
    return found;
}

std::vector<AlternativePower> power_of_tests(const AnalysisJob& run, const ReferenceSamples& run_samples,
                                             const AnalysisJob& power, const PowerRequest& request,
                                             const SampleSharing* sharing, const std::stop_token& stop) {
    // Returns before any model is built or replicate drawn when no power was asked for.
    if (!request.wanted()) return {};
    const LikelihoodModel model(power.data);
    ReferenceSamples samples;
    build_reference_samples(power, model, samples, {}, sharing, {}, stop);
    // `power` must have been made by power_job from this same request. The list of alternatives is
    // worked out again here, and the names match only if it comes out the same.
    std::vector<AlternativePower> found =
        judge_power(run, run_samples, power, samples, request.drawn(run.data.r0, run.data.t0), request.alpha);
    // With 2 listed alternatives and a curve of 5 points, the results at indices 2 to 6 are
    // marked.
    for (std::size_t i = request.alternatives.size(); i < found.size(); ++i) found[i].on_curve = true;
    return found;
}

}  // namespace raffle
