#include "run/run_sequence.h"

#include <memory>

#include "analysis/reference_samples.h"
#include "analysis/report.h"
#include "analysis/run_warnings.h"
#include "data/data_file.h"
#include "data/raffle_data.h"
#include "estimate/fit.h"
#include "simulate/random_source.h"

namespace raffle {

namespace {

// Everything the run owns, for its whole duration. The samples (2.4 MB) make
// this too large for a thread's stack, so the run keeps it on the heap.
struct RunState {
    RandomSource random;
    RaffleData data;
    CountArray n{};
    CountArray a{};
    CountArray simulated{};
    ReferenceSamples samples;
};

}  // namespace

int run_program(std::uint32_t seed, const std::filesystem::path& directory, Console& console) {
    auto run = std::make_unique<RunState>();

    seed_random(run->random, seed);

    const LoadOutcome load = load_data_set(directory, run->data, run->n, run->a);
    if (!load.loaded) {
        console.write(load.message);
        return 1;
    }

    console.write(START_MESSAGE);

    const ReplicateSummary replicates =
        build_reference_samples(run->data, run->n, run->simulated, run->random, run->samples, console);

    const Estimates observed = fit_parameters(run->n, run->a, run->data);
    const ReportOutcome report =
        report_estimates(run->data, observed.r, observed.t, run->samples, directory, console);
    if (!report.results_written) console.write(report.message);

    for (const RunWarning& warning :
         collect_warnings(run->data, run->n, run->a, observed, replicates, REPLICATES))
        console.write_warning(warning_text(warning));

    const int key = console.read_key();
    return report.results_written && !console.output_failed() ? key : 1;
}

}  // namespace raffle
