/*
 * Carries one data set from its file to the reports and an exit status. What can stop the run is
 * checked first: the data, the results file, and the memory for the replicates and for the power.
 * The replicates are drawn next, then the power, which is judged against their samples, and the
 * reports, files and notes follow from the finished analysis. Output that fails after the drawing
 * does not end the run; it shows in the status. The helpers build the job, decide which rank draws
 * its samples and write the requested files.
 */
#include "run/run_sequence.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "data/data_parser.h"
#include "data/data_set.h"
#include "estimate/log_likelihood.h"
#include "estimate/observed_fit.h"
#include "estimate/profile_likelihood.h"
#include "inference/joint_test.h"
#include "inference/observed_statistics.h"
#include "inference/run_warnings.h"
#include "inference/tail_tests.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/processors.h"
#include "platform/ranks.h"
#include "replicate/memory_plan.h"
#include "replicate/reference_samples.h"
#include "report/boundary_note.h"
#include "report/json_report.h"
#include "report/memory_text.h"
#include "report/power_curve.h"
#include "report/power_text.h"
#include "report/reference_plot.h"
#include "report/report.h"
#include "report/run_summary.h"
#include "report/samples_csv.h"
#include "report/warning_text.h"
#include "run/data_files.h"
#include "run/shared_replicates.h"
#include "run/thread_count.h"
#include "run/version.h"
#include "simulate/generator_choice.h"
#include "simulate/random_source.h"
#include "text/number_text.h"

namespace raffle {

namespace {

// The countdown of the replicate phase: the share of replicates not yet
// done, in per cent, from 100 down to 1, each value in a field of four.
class Countdown {
public:
    Countdown(Console& console, int replicates) : console_(console), replicates_(replicates) {}
    // Takes the number of replicates done so far and writes each value passed since the last call,
    // so that no step is skipped when many finish at once. With 1000 replicates and 25 done at the
    // first call, share_done is 2 and value is 98: it writes 100, 99 and 98, and next_ stays at
    // 97. A count that brings no new per cent writes nothing.
    void operator()(int done) {
        // The product is taken in long long because 100 times a large int would overflow. Without
        // replicates the share is 100, which also avoids a division by zero.
        const long long share_done = replicates_ > 0 ? 100LL * done / replicates_ : 100;
        const int value = 100 - static_cast<int>(share_done);
        // When all is done value is 0, but the countdown ends at 1, hence the second condition.
        for (; next_ >= value && next_ >= 1; --next_) console_.write(integer_text(next_, 4));
    }

private:
    Console& console_;
    int replicates_;
    int next_ = 100;
};

// Writes one requested file; false, told through `failed`, when it cannot be
// written.
template <typename MakeText>
bool write_requested(const std::filesystem::path& directory, const std::filesystem::path& name,
                     const OutputFailure& failed, MakeText make_text) {
    // A relative name lands in the run's directory; an absolute one replaces the directory, as
    // operator/ does for paths.
    const std::filesystem::path path = directory / name;
    WriteOutcome outcome;
    try {
        // The text is made inside the try block, so running out of memory while making it counts
        // as a failure of this one file and the files after it still get their turn.
        outcome = replace_file(path, make_text());
    } catch (const std::bad_alloc&) {
        outcome = {false, error_reason(ENOMEM)};
    }
    if (!outcome.written) failed(name, outcome.reason);
    return outcome.written;
}

}  // namespace

bool write_data_set_files(const RunRequest& request, const DataSetFiles& files, const AnalysisJob& job,
                          const DataSetAnalysis& analysis, std::chrono::steady_clock::time_point started,
                          Console& console, const OutputFailure& failed) {
    // Made only when called, after the other files, so the wall time in the document includes
    // writing them.
    const auto json_text = [&] {
        const double wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        RunReport report = analysis_report(PROGRAM_VERSION, job, analysis, wall_seconds);
        report.threads_reason =
            threads_reason({request.plan.threads, request.threads_limit}, analysis.replicates.threads);
        return json_report_text(report);
    };
    // Stays true only if each requested file was written. The &= always evaluates its right side,
    // so one failure does not keep the later files from being tried.
    bool written = true;
    if (files.samples)
        written &= write_requested(request.directory, *files.samples, failed,
                                   [&] { return samples_csv(analysis.tests, analysis.samples); });
    if (files.plot)
        written &= write_requested(request.directory, *files.plot, failed,
                                   [&] { return reference_plot_svg(analysis.tests, analysis.samples); });
    if (files.power_csv)
        written &=
            write_requested(request.directory, *files.power_csv, failed, [&] { return power_csv(analysis.power); });
    if (files.power_plot)
        written &= write_requested(request.directory, *files.power_plot, failed, [&] {
            // The curve runs along one parameter, and the value passed with it is the data set's
            // null for that same parameter: r0 along r, otherwise t0.
            const bool along_r = std::string_view(curve_parameter_name(analysis.power)) == "r";
            return power_curve_svg(analysis.power, along_r ? job.data.r0 : job.data.t0);
        });
    // Standard output comes before a named JSON file when both are set. A failed write here is not
    // in the returned value; run_program learns of it from the console's output_failed().
    if (files.json_to_standard_output) {
        console.write_document(json_text());
    } else if (files.json) {
        written &= write_requested(request.directory, *files.json, failed, json_text);
    }
    return written;
}

std::string seed_line(RunSeed seed) {
    const std::string number = std::to_string(seed.value);
    return "seed " + number + " (repeat with --seed " + number + ")\n";
}

AnalysisJob run_job(const RunRequest& request, DataSet data) {
    SamplingPlan plan = request.plan;
    // Asked again for each job, so a scaled design built late in the run gets the limit as it is
    // reported then.
    const MemoryLimit limit = memory_limit();
    plan.memory_limit = limit.available();
    plan.memory_per_thread = limit.per_thread;
    // The samples' CSV text is made whole while the samples are held; the
    // plot and the JSON document hold only summaries of them.
    if (request.samples) plan.copied_bytes_per_replicate = SAMPLES_CSV_LINE_BYTES;
    return analysis_job(request.seed, plan, request.generator, request.tests, std::move(data));
}

std::optional<std::string> memory_refusal(const AnalysisJob& job) {
    try {
        // check_memory answers by throwing: a return without MemoryShortfall means that the plan
        // fits, and the function then gives no text.
        check_memory(job, available_processors().count);
    } catch (const MemoryShortfall& shortfall) {
        const MemoryLimit limit = memory_limit();
        return memory_shortfall_text(shortfall, {memory_limit_name(limit.kind), limit.bytes, limit.held});
    }
    return std::nullopt;
}

std::optional<DataSetAnalysis> analyse_among_ranks(const AnalysisJob& job, int threads_elsewhere,
                                                   const LikelihoodModel& model, const ReplicateProgress& progress,
                                                   std::optional<int> drawing_rank) {
    // Three cases: without a drawing rank the replicates are shared among the ranks; with another
    // rank named, its samples are fetched; with rank 0 named, sharing stays empty and this rank
    // draws them all itself.
    std::optional<SampleSharing> sharing;
    if (!drawing_rank)
        sharing = share_replicates(job, threads_elsewhere);
    else if (*drawing_rank != 0)
        sharing = samples_from_rank(*drawing_rank, job);
    std::optional<DataSetAnalysis> found = analyse_data_set(job, model, progress, sharing ? &*sharing : nullptr);
    // The other ranks wait for this one's gathering (or to be done with their
    // sends), which did not come.
    if (!found && sharing) abort_ranks("\n" + samples_failure_text(job.plan.replicates) + "\n", 1);
    return found;
}

std::vector<AlternativePower> power_among_ranks(const AnalysisJob& job, const DataSetAnalysis& analysis,
                                                const PowerRequest& power, int threads_elsewhere,
                                                std::optional<int> drawing_rank) {
    if (!power.wanted()) return {};
    const AnalysisJob drawing = power_job(job, power);
    std::optional<SampleSharing> sharing;
    // With a drawing rank given, whichever it is, the power's replicates are drawn here without
    // sharing.
    if (!drawing_rank) sharing = share_replicates(drawing, threads_elsewhere);
    return power_of_tests(job, analysis.samples, drawing, power, sharing ? &*sharing : nullptr);
}

namespace {

// The named test's power among a run's.
TestPower test_power_named(const std::vector<AlternativePower>& power, std::string_view test) {
    // Needs the power of at least one alternative, as front() of an empty vector is undefined.
    // Only the first alternative is searched, and a name that no test bears gives a default
    // TestPower.
    for (const TestPower& made : power.front().tests)
        if (made.name == test) return made;
    return {};
}

}  // namespace

TrialsForPower trials_among_ranks(const RunRequest& request, const AnalysisJob& job, const DataSetAnalysis& analysis,
                                  int threads_elsewhere) {
    const Alternative alternative = request.power.alternatives.front();
    // The search follows the first alternative alone, so the scaled designs are not drawn for the
    // others.
    const PowerRequest one{{alternative}, request.power.replicates, request.power.alpha, std::nullopt};
    return trials_for_power(job.data, *request.trials_for_power, request.power_test, alternative, [&](int factor) {
        // At factor 1 the design is the run's own, whose power is found.
        if (factor == 1) return test_power_named(analysis.power, request.power_test);
        // Each larger factor repeats the whole analysis on the scaled data: a new job, its own
        // model and reference samples, then the power judged against those samples. The empty
        // progress keeps the countdown from running again.
        const AnalysisJob scaled = run_job(request, scaled_design(job.data, factor));
        const LikelihoodModel model(scaled.data);
        const std::optional<DataSetAnalysis> found = analyse_among_ranks(scaled, threads_elsewhere, model, {});
        // Missing samples become std::bad_alloc so that they leave the search at once; run_program
        // catches it and ends with the same message as for the power's own samples.
        if (!found) throw std::bad_alloc();
        return test_power_named(power_among_ranks(scaled, *found, one, threads_elsewhere), request.power_test);
    });
}

std::string samples_failure_text(int replicates) {
    return "Cannot hold the samples of " + std::to_string(replicates) + " replicates: " + error_reason(ENOMEM);
}

int run_program(const RunRequest& request, Console& console) {
    // Taken before the data is loaded, so the reported wall time covers loading too.
    const auto started = std::chrono::steady_clock::now();

    DataSet data;
    const LoadOutcome load = load_data_set(request.directory, data);
    if (!load.loaded) {
        console.write_warning(load.message);
        return 1;
    }
    // Found out now, not after the whole run: a results file that cannot be written.
    const WriteOutcome results_writable = try_output(request.directory / RESULTS_FILE_NAME);
    if (!results_writable.written) {
        console.write(std::string("Cannot write ") + RESULTS_FILE_NAME + ": " + results_writable.reason + "\n");
        return 1;
    }

    // The data set's job, and with it the random source: classic where it
    // is sound, said on standard error when the rule turns to the precise one.
    const AnalysisJob job = run_job(request, std::move(data));
    // Refused before the start, and before anything is allocated: a plan the
    // machine cannot hold.
    if (const std::optional<std::string> refusal = memory_refusal(job)) {
        console.write_warning(*refusal + "\n");
        return 1;
    }
    // The power's replicates form a job of their own, with its own need of memory. It is checked
    // here because the power is drawn only after the main replicates, when a refusal would cost
    // the work already done.
    if (request.power.wanted())
        if (const std::optional<std::string> refusal = memory_refusal(power_job(job, request.power))) {
            console.write_warning(*refusal + "\n");
            return 1;
        }

    console.write(START_MESSAGE);
    if (generator_needs_note(job.plan.source))
        console.write_warning("note: " + generator_reason_text(job.plan.source) + "\n");

    const LikelihoodModel model(job.data);
    Countdown countdown(console, job.plan.replicates);
    const int threads_elsewhere = threads_for_other_ranks({request.plan.threads, request.threads_limit});
    std::optional<DataSetAnalysis> found = analyse_among_ranks(job, threads_elsewhere, model, countdown);
    if (!found) {
        // The leading line end closes the line that the countdown left open.
        console.write(std::string("\n").append(samples_failure_text(job.plan.replicates)).append("\n"));
        return 1;
    }
    try {
        // Must come before the search for trials, which takes its value at factor 1 from
        // found->power.
        found->power = power_among_ranks(job, *found, request.power, threads_elsewhere);
        if (request.trials_for_power)
            found->trials_for_power = trials_among_ranks(request, job, *found, threads_elsewhere);
    } catch (const std::bad_alloc&) {
        console.write(std::string("\n").append(samples_failure_text(request.power.replicates)).append("\n"));
        return 1;
    }

    const ReportText report = report_text(job.data, found->tests);
    console.write(report.console);
    // With --summary the power's lines end the summary instead.
    if (!request.summary) console.write(power_after_results(found->power));
    // A failure here is told but does not end the run: the warnings, requested files and summary
    // still follow, and the status becomes 1.
    const WriteOutcome results = replace_file(request.directory / RESULTS_FILE_NAME, report.results);
    if (!results.written) console.write(std::string("\nCannot write ") + RESULTS_FILE_NAME + ": " + results.reason);

    for (const RunWarning& warning : found->warnings) console.write_warning(warning_text(warning));
    if (const std::optional<std::string> note = boundary_note(found->tests))
        console.write_warning("note: " + *note + "\n");

    const bool requested_written = write_data_set_files(
        request,
        {request.samples, request.plot, request.json, request.json_to_standard_output, request.power_csv,
         request.power_plot},
        job, *found, started, console, [&](const std::filesystem::path& name, const std::string& reason) {
            console.write("\nCannot write " + name.string() + ": " + reason);
        });
    if (request.summary)
        console.write(
            run_summary_text({job.data, found->tests, found->statistics, found->joint, found->warnings, job.seed.value,
                              generator_name(job.plan.source.kind), DATA_FILE_NAME, job.plan.fits}));
    if (request.summary && !found->power.empty()) console.write(std::string("\n").append(power_lines(found->power)));
    if (found->trials_for_power) {
        std::string lines = trials_for_power_lines(*found->trials_for_power);
        // Without the summary the console's text ends without a line end, so the last one is
        // dropped here, and the blank line before comes from two line ends instead of one.
        if (!request.summary) lines.pop_back();  // after the power's last line, which has none
        console.write(std::string(request.summary ? "\n" : "\n\n").append(lines));
    }
    if (request.seed_from_clock) console.write_warning(seed_line(request.seed));

    // Waits only after all else is written, so the user can read the results before the key ends
    // the run.
    const int key = request.wait_for_key ? console.read_key() : 0;
    // The key's code is the exit status of a run whose output all got through: q gives 113, and a
    // run that does not wait gives 0. Any failed output gives 1, whatever key was pressed.
    return results.written && requested_written && !console.output_failed() ? key : 1;
}

// For callers with only a seed, a directory and a plan; everything else in the request keeps its
// default.
int run_program(RunSeed seed, const std::filesystem::path& directory, Console& console, const SamplingPlan& plan) {
    RunRequest request;
    request.seed = seed;
    request.directory = directory;
    request.plan = plan;
    return run_program(request, console);
}

}  // namespace raffle
