// The constants of the replicate's time estimate (replicate/replicate_cost.h)
// measured on this processor, and the estimate checked against whole blocks.
//
// First the parts, each timed on one thread for about a second: a classic
// draw per trial (one row of 2^26 trials) and per row (1000 rows of one
// trial), a precise draw per row (1000 rows of 10 and of 1000 trials, the
// slower), and a fit's evaluation (the side-by-side fitter on count sets of 5
// and 1000 rows, drawn under the null: the seconds per evaluation, split into
// a fixed part and a part per row, and the evaluations per fit). Then, for
// data sets from light to heavy, build_reference_samples on one thread: the
// seconds per replicate measured and estimated, the block size the plan of
// 100000 replicates on one thread takes, and that block's measured seconds,
// which should stay below about BLOCK_SECONDS.
//
// Usage: taskset -c CORE raffle_block_cost [DIRECTORY...]
// (each DIRECTORY holds a raffledata.txt to time as well, with the source a
// run of 100000 replicates takes by default; checkdata.txt is written there)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench_data.h"
#include "estimate/side_by_side_fitter.h"
#include "inference/data_set_analysis.h"
#include "replicate/reference_samples.h"
#include "replicate/replicate_cost.h"
#include "run/data_files.h"
#include "simulate/null_draws.h"

using namespace raffle;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// `rows` bench rows (bench_data.h) with `trials` trials each, counts drawn
// under (1, 1).
DataSet rows_of(int rows, std::int32_t trials) {
    DataSet data = bench::make_bench_data(rows);
    RandomSource random;
    seed_random(random, 99);
    for (DataRow& row : data.rows) row.n = trials;
    Counts counts(data.rows.size());
    simulate_counts(simulation_rows(data, 1.0, 1.0), random, counts);
    for (std::size_t i = 0; i < data.rows.size(); ++i) {
        data.rows[i].a = counts[i];
        data.rows[i].b = trials - counts[i];
    }
    return data;
}

// Seconds per draw of the data's inputted null, over about a second.
double draw_seconds(const DataSet& data, GeneratorKind generator) {
    const NullDraws null = bench::inputted_null_draws(data, generator);
    Counts counts(data.rows.size());
    std::uint32_t draws = 0;
    const auto start = Clock::now();
    do {
        null.draw(draws++, counts);
    } while (seconds_since(start) < 1.0);
    return seconds_since(start) / draws;
}

struct FitCost {
    double seconds_per_evaluation;
    double evaluations_per_fit;
};

// The side-by-side fitter over count sets drawn under the data's null, for
// about a second.
FitCost fit_cost(const DataSet& data) {
    const LikelihoodModel model(data);
    const NullDraws null = bench::inputted_null_draws(data, GeneratorKind::precise);
    SideBySideFitter fitter(model);
    long handed_out = 0;
    double evaluations = 0.0;
    const auto start = Clock::now();
    fitter.fit_all(
        [&](std::span<std::int32_t> counts) -> long {
            if ((handed_out & 63) == 0 && seconds_since(start) > 1.0) return -1;
            null.draw(static_cast<std::uint32_t>(handed_out), counts);
            return handed_out++;
        },
        [&](long, const Estimates& estimates, const LogLikelihoodTerms&) {
            evaluations += static_cast<double>(estimates.evaluations);
        });
    const double seconds = seconds_since(start);
    return {seconds / evaluations, evaluations / static_cast<double>(handed_out)};
}

struct Shape {
    std::string name;
    DataSet data;
    GeneratorKind generator;
};

}  // namespace

int main(int argc, char** argv) {
    std::printf("parts (seconds on one thread)\n");
    const double trial = draw_seconds(rows_of(1, 1 << 26), GeneratorKind::classic) / (1 << 26);
    const double classic_row = (draw_seconds(rows_of(1000, 1), GeneratorKind::classic) - 1000 * trial) / 1000;
    std::printf("  classic draw: %.3g per trial, %.3g per row\n", trial, classic_row);
    const double precise_few = draw_seconds(rows_of(1000, 10), GeneratorKind::precise) / 1000;
    const double precise_many = draw_seconds(rows_of(1000, 1000), GeneratorKind::precise) / 1000;
    std::printf("  precise draw per row: %.3g (10 trials), %.3g (1000 trials)\n", precise_few, precise_many);
    const FitCost five = fit_cost(rows_of(5, 40));
    const FitCost thousand = fit_cost(rows_of(1000, 40));
    const double per_row = (thousand.seconds_per_evaluation - five.seconds_per_evaluation) / 995;
    std::printf("  evaluation: %.3g + %.3g per row; evaluations per fit %.1f (5 rows), %.1f (1000 rows)\n",
                five.seconds_per_evaluation - 5 * per_row, per_row, five.evaluations_per_fit,
                thousand.evaluations_per_fit);
    std::printf("  evaluations per fit by trials a row (estimate's E):");
    for (const int rows : {30, 1000}) {
        std::printf("\n    %4d rows:", rows);
        for (const std::int32_t trials : {1000, 32768, 100000, 300000, 1000000, 10000000}) {
            const DataSet data = rows_of(rows, trials);
            std::printf(" %d: %.0f (%.0f)", trials, fit_cost(data).evaluations_per_fit, fit_evaluations(data));
            std::fflush(stdout);
        }
    }
    std::printf("\n");
    std::printf(
        "  in the estimate: classic %.3g per trial, %.3g per row; precise %.3g per row; evaluation %.3g + "
        "%.3g per row\n",
        CLASSIC_DRAW_TRIAL_SECONDS, CLASSIC_DRAW_ROW_SECONDS, PRECISE_DRAW_ROW_SECONDS, EVALUATION_SECONDS,
        EVALUATION_ROW_SECONDS);

    std::vector<Shape> shapes;
    shapes.push_back({"5 rows of 20-60, classic", bench::make_bench_data(5), GeneratorKind::classic});
    shapes.push_back({"30 rows of 20-60, classic", bench::make_bench_data(30), GeneratorKind::classic});
    shapes.push_back({"400 rows of 20-60, precise", bench::make_bench_data(400), GeneratorKind::precise});
    shapes.push_back({"1000 rows of 20-60, precise", bench::make_bench_data(1000), GeneratorKind::precise});
    shapes.push_back({"1000 rows of 1000, precise", rows_of(1000, 1000), GeneratorKind::precise});
    shapes.push_back({"1000 rows of 10^6, precise", rows_of(1000, 1000000), GeneratorKind::precise});
    shapes.push_back({"30 rows of 10^5, classic", rows_of(30, 100000), GeneratorKind::classic});
    shapes.push_back({"4 rows of 2^24, classic", rows_of(4, 1 << 24), GeneratorKind::classic});
    shapes.push_back({"1 row of 2^29, classic", rows_of(1, 1 << 29), GeneratorKind::classic});
    shapes.push_back({"1000 rows of 10^5, classic", rows_of(1000, 100000), GeneratorKind::classic});
    for (int i = 1; i < argc; ++i) {
        DataSet data;
        const LoadOutcome load = load_data_set(argv[i], data);
        if (!load.loaded) {
            std::fputs(load.message.c_str(), stderr);
            return 1;
        }
        // The source a run of 100000 replicates takes by default.
        const GeneratorKind generator = analysis_job({}, SamplingPlan{}, std::nullopt, {}, data).plan.source.kind;
        shapes.push_back({argv[i] + std::string(", ") + generator_name(generator), data, generator});
    }

    std::printf("\n%-30s %12s %12s %8s %8s %10s\n", "replicates on one thread", "measured s", "estimated s", "ratio",
                "block", "block s");
    for (const Shape& shape : shapes) {
        // A replicate of the run's first phase, the zero and inputted nulls'.
        const double estimated = replicate_seconds(shape.data, shape.generator, 2);
        // About a second's worth by the estimate, at least 4 replicates.
        const int replicates = std::clamp(static_cast<int>(1.0 / estimated), 4, 20000);
        const AnalysisJob job =
            analysis_job(RunSeed{7}, SamplingPlan{replicates, replicates, 1}, shape.generator, {}, shape.data);
        const LikelihoodModel model(job.data);
        ReferenceSamples samples;
        const auto start = Clock::now();
        build_reference_samples(job, model, samples, {});
        const double measured = seconds_since(start) / replicates;
        const int block = block_size_for(100000, 1, estimated);
        std::printf("%-40s %12.3g %12.3g %8.2f %8d %10.3f\n", shape.name.c_str(), measured, estimated,
                    measured / estimated, block, block * measured);
    }
    return 0;
}
