#include "inference/data_set_analysis.h"

#include <algorithm>
#include <exception>
#include <new>
#include <span>
#include <thread>

#include "replicate/memory_plan.h"
#include "simulate/random_source.h"

namespace raffle {

GeneratorChoice choose_analysis_generator(const DataSet& data, const SamplingPlan& plan,
                                          std::optional<GeneratorKind> asked_for) {
    // The third set of --free-r-test is a null of the run like the others.
    const NullHypothesis nulls[] = {{data.r0, 0.0}, {data.r0, data.t0}, {free_r_at_zero(data), 0.0}};
    return choose_generator(asked_for, data, std::span(nulls, plan.free_r_test ? 3 : 2),
                            static_cast<std::uint64_t>(std::max(0, plan.replicates)));
}

bool generator_needs_note(const GeneratorChoice& generator) {
    return generator.reason == GeneratorReason::coarse_probability || generator.reason == GeneratorReason::stream_wraps;
}

std::optional<DataSetAnalysis> analyse_data_set(std::uint32_t seed, const SamplingPlan& plan,
                                                const LikelihoodModel& model, const GeneratorChoice& generator,
                                                const ReplicateProgress& progress, const SampleSharing* sharing,
                                                const std::stop_token& stop) {
    SamplingPlan chosen_plan = plan;
    chosen_plan.generator = generator.kind;
    const std::uint64_t memory_bytes = check_memory(chosen_plan, model.data().rows.size(),
                                                    static_cast<int>(std::thread::hardware_concurrency()));
    RandomSource random;
    seed_random(random, seed);

    std::optional<DataSetAnalysis> found(std::in_place);
    found->generator = generator;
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
            found->observed = std::make_unique<ObservedFit>(fit_observed(model));
            found->statistics = observed_statistics(*found->observed);
        } catch (...) {
            observing_failed = std::current_exception();
        }
    };
    try {
        found->replicates =
            build_reference_samples(model, chosen_plan, random, found->samples, progress, sharing, observe, stop);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!found->observed && !observing_failed) observe();
    if (observing_failed) std::rethrow_exception(observing_failed);
    found->tests = tail_tests(model.data(), found->observed->estimates, found->samples);
    found->joint = joint_test(*found->observed, found->samples);
    found->warnings = collect_warnings(*found->observed, found->statistics, found->replicates, plan.replicates);
    return found;
}

}  // namespace raffle
