#include "inference/data_set_analysis.h"

#include <algorithm>
#include <exception>
#include <new>
#include <thread>
#include <utility>

#include "replicate/memory_plan.h"

namespace raffle {

AnalysisJob analysis_job(RunSeed seed, SamplingPlan plan, std::optional<GeneratorKind> asked_for,
                         const TestOptions& options, DataSet data) {
    std::vector<Hypothesis> hypotheses = tested_hypotheses(data, options);
    const std::vector<NullHypothesis> nulls = hypothesis_nulls(hypotheses, data);
    plan.source = choose_generator(asked_for, data, nulls, static_cast<std::uint64_t>(std::max(0, plan.replicates)));
    return {seed, plan, std::move(data), std::move(hypotheses)};
}

bool generator_needs_note(const GeneratorChoice& generator) {
    return generator.reason == GeneratorReason::coarse_probability || generator.reason == GeneratorReason::stream_wraps;
}

std::optional<DataSetAnalysis> analyse_data_set(const AnalysisJob& job, const LikelihoodModel& model,
                                                const ReplicateProgress& progress, const SampleSharing* sharing,
                                                const std::stop_token& stop) {
    const std::uint64_t memory_bytes = check_memory(job, static_cast<int>(std::thread::hardware_concurrency()));

    std::optional<DataSetAnalysis> found(std::in_place);
    found->memory_bytes = memory_bytes;
    // The observed fit and its statistics need the data alone: they are formed
    // beside the sort of the samples, on a thread the sort leaves idle, where
    // after it every other thread would wait for them. Started before the
    // replicates, they slowed the serial start by more than they saved: the
    // thread's start and allocations came while the samples' pages were
    // faulted in (doc/run_timeline.md).
    std::exception_ptr observing_failed;
    const auto observe = [&]() noexcept {
        try {
            found->observed = std::make_unique<ObservedFit>(fit_observed(model, job.plan.fits));
            found->statistics = observed_statistics(*found->observed);
        } catch (...) {
            observing_failed = std::current_exception();
        }
    };
    try {
        found->replicates = build_reference_samples(job, model, found->samples, progress, sharing, observe, stop);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!found->observed && !observing_failed) observe();
    if (observing_failed) std::rethrow_exception(observing_failed);
    found->tests =
        tail_tests(job, found->observed->estimates, found->samples, fit_class(model, found->observed->terms));
    found->joint = joint_test(job, *found->observed, found->samples);
    found->statistics.goodness =
        goodness_monte_carlo(found->statistics.goodness, job, *found->observed, found->samples);
    const StoppedFitReview stopped =
        review_stopped_fits(job, *found->observed, found->tests, found->joint, found->replicates, found->samples);
    found->warnings =
        collect_warnings(*found->observed, found->statistics, found->replicates, job.plan.replicates, &stopped);
    found->notes = collect_notes(*found->observed, found->replicates, stopped);
    return found;
}

}  // namespace raffle
