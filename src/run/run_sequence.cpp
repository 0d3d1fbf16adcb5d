#include "run/run_sequence.h"

#include "analysis/reference_samples.h"
#include "analysis/report.h"
#include "analysis/run_warnings.h"
#include "analysis/tail_tests.h"
#include "data/data_set.h"
#include "data/number_text.h"
#include "estimate/fit.h"
#include "estimate/log_likelihood.h"
#include "platform/files.h"
#include "run/data_files.h"
#include "simulate/random_source.h"

namespace raffle {

namespace {

// The countdown of the replicate phase: the share of replicates not yet
// done, in per cent, from 100 down to 1, each value in a field of four.
class Countdown {
public:
    Countdown(Console& console, int replicates) : console_(console), replicates_(replicates) {}
    void operator()(int done) {
        const long long share_done = replicates_ > 0 ? 100LL * done / replicates_ : 100;
        const int value = 100 - static_cast<int>(share_done);
        for (; next_ >= value && next_ >= 1; --next_) console_.write(integer_text(next_, 4));
    }

private:
    Console& console_;
    int replicates_;
    int next_ = 100;
};

}  // namespace

int run_program(std::uint32_t seed, const std::filesystem::path& directory, Console& console,
                const SamplingPlan& plan) {
    RandomSource random;
    seed_random(random, seed);

    DataSet data;
    const LoadOutcome load = load_data_set(directory, data);
    if (!load.loaded) {
        console.write(load.message);
        return 1;
    }

    console.write(START_MESSAGE);

    const LikelihoodModel model(data);
    ReferenceSamples samples;
    Countdown countdown(console, plan.replicates);
    const ReplicateSummary replicates = build_reference_samples(model, plan, random, samples, countdown);

    const Estimates observed = Fitter(model).fit(observed_counts(data));
    const ReportText report = report_text(data, tail_tests(data, observed, samples));
    console.write(report.console);
    const WriteOutcome results = replace_file(directory / RESULTS_FILE_NAME, report.results);
    if (!results.written)
        console.write(std::string("\nCannot write ") + RESULTS_FILE_NAME + ": " + results.reason);

    for (const RunWarning& warning : collect_warnings(model, observed, replicates, plan.replicates))
        console.write_warning(warning_text(warning));

    const int key = console.read_key();
    return results.written && !console.output_failed() ? key : 1;
}

}  // namespace raffle
