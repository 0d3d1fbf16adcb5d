#include "run/batch_run.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/data_set.h"
#include "data/echo.h"
#include "estimate/log_likelihood.h"
#include "inference/tested_hypotheses.h"
#include "platform/appended_output.h"
#include "platform/files.h"
#include "platform/ranks.h"
#include "replicate/rank_assignment.h"
#include "report/batch_line.h"
#include "report/batch_progress.h"
#include "report/batch_table.h"
#include "report/boundary_note.h"
#include "report/data_set_name.h"
#include "report/json_report.h"
#include "report/power_text.h"
#include "report/report.h"
#include "report/run_summary.h"
#include "report/warning_text.h"
#include "run/data_files.h"
#include "run/shared_replicates.h"
#include "run/thread_count.h"
#include "run/version.h"
#include "simulate/generator_choice.h"

namespace raffle {

namespace {

// Standard input's text, read when it is first named.
class StandardInput {
public:
    const FileText& text() {
        if (!text_) text_ = read_standard_input_beginning(DATA_TEXT_LIMIT);
        return *text_;
    }

private:
    std::optional<FileText> text_;
};

// One of the batch's documents, the table or the JSON Lines, written piece
// by piece as each file finishes (platform/appended_output.h), or to
// standard output, flushed. A file that cannot be written is told once, on
// standard error, and given up; the batch goes on without it.
class BatchDocument {
public:
    BatchDocument(const std::optional<std::filesystem::path>& file, bool to_standard_output,
                  const std::filesystem::path& directory, std::string beginning = {})
        : to_standard_output_(to_standard_output), beginning_(std::move(beginning)) {
        if (!file) return;
        file_.emplace(directory / *file);
        shown_ = (directory / *file).string();
    }

    // Whether the document is asked for and not given up.
    bool wanted() const { return (file_ || to_standard_output_) && !failed_; }
    bool failed() const { return failed_; }

    // Adds a file's piece, after the document's beginning for the first; false
    // when the document is not wanted (any more).
    bool add(const std::string& piece, Console& console) {
        if (!wanted()) return false;
        const std::string text = beginning_ + piece;
        if (to_standard_output_) {
            console.write_document(text);
        } else if (const WriteOutcome outcome = file_->add(text); !outcome.written) {
            console.write_warning("Cannot write " + shown_ + ": " + outcome.reason + "\n");
            failed_ = true;
            return false;
        }
        beginning_.clear();
        return true;
    }

private:
    std::optional<AppendedOutput> file_;
    std::string shown_;
    bool to_standard_output_ = false;
    std::string beginning_;  // the table's header, written with the first row
    bool failed_ = false;
};

// The table and the JSON Lines of the batch.
struct BatchDocuments {
    BatchDocument table;
    BatchDocument json_lines;
};

// The batch's progress line, shown as each file's replicates finish.
class ProgressLine {
public:
    ProgressLine(Console& console, int files)
        : console_(console), files_(files), started_(std::chrono::steady_clock::now()) {}
    // Called from the replicates' threads, one at a time.
    void show(int files_done, int replicates_done, int replicates) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        const double share = replicates > 0 ? static_cast<double>(replicates_done) / replicates : 1.0;
        std::string text = batch_progress_text({files_done, files_, share, seconds}, console_.progress_columns());
        if (text == shown_) return;
        console_.show_progress(text);
        shown_ = std::move(text);
    }

private:
    Console& console_;
    int files_;
    std::chrono::steady_clock::time_point started_;
    std::string shown_;
};

// Why the data set holds nothing to test, without a line end; none when it
// holds trials.
std::optional<std::string> nothing_to_test(const DataSet& data) {
    if (data.rows.empty()) return "nothing to test: the data set has no rows";
    for (const DataRow& row : data.rows)
        if (row.n > 0) return std::nullopt;
    return "nothing to test: its rows hold no trials (a + b is 0 in every row)";
}

std::string shown_name(const RunRequest& request, const BatchDataSet& data_set) {
    return data_set_shown(data_set.file, request.reading.by, data_set.group);
}

std::vector<BatchDataSet> read_data_file(const RunRequest& request, const std::string& name,
                                         StandardInput& standard_input) {
    std::vector<BatchDataSet> read;
    const std::string shown = data_file_shown(name);
    try {
        const FileText file =
            name == "-" ? standard_input.text() : read_file_beginning(request.directory / name, DATA_TEXT_LIMIT);
        std::vector<DataGroup> groups;
        const LoadOutcome load = data_sets_from_file(file, shown, request.reading, groups);
        if (!load.loaded) return {BatchDataSet{load, {}, name, {}, {}}};
        for (DataGroup& group : groups) {
            BatchDataSet one{load, run_job(request, std::move(group.data)), name, {}, {}};
            if (request.reading.by) one.group = std::move(group.value);
            // Refused as it is read, so that under mpirun no rank is given it.
            std::optional<std::string> refusal = nothing_to_test(one.job->data);
            if (!refusal) refusal = memory_refusal(*one.job);
            if (refusal) one.load = {false, shown_name(request, one) + ": " + *refusal + "\n", {}};
            read.push_back(std::move(one));
        }
    } catch (const std::bad_alloc&) {
        read.clear();
        read.push_back({{false, "Cannot read " + shown + ": " + error_reason(ENOMEM) + "\n", {}}, {}, name, {}, {}});
    }
    return read;
}

// Under mpirun, with at least as many data sets that load as ranks, the
// ranks share them: each draws every replicate of the data sets given to it
// (replicate/rank_assignment.h, each one's cost its rows times the
// replicates), side by side; with fewer, the data sets are run in turn, each
// one's replicates shared among all ranks. Either way every data set's
// samples are those of the program alone. Sets each data set's drawing rank
// (none for a refused one, or for every one when the ranks share each one's
// replicates).
void share_files(BatchDataSets& files, int threads_elsewhere) {
    std::vector<BatchDataSet*> loaded;
    for (std::vector<BatchDataSet>& groups : files)
        for (BatchDataSet& file : groups)
            if (file.load.loaded) loaded.push_back(&file);
    if (static_cast<int>(loaded.size()) < rank_count()) return;
    std::vector<std::int64_t> costs;
    std::vector<WholeDataSet> whole;
    for (const BatchDataSet* file : loaded) {
        costs.push_back(static_cast<std::int64_t>(file->job->data.rows.size()) * file->job->plan.replicates);
        whole.push_back({0, &*file->job, threads_elsewhere});
    }
    const std::vector<int> ranks = assign_to_processes(costs, rank_count());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        whole[i].rank = ranks[i];
        loaded[i]->drawing_rank = ranks[i];
    }
    share_data_sets(whole);
}

// The table's power columns for the request's alternatives.
PowerColumns power_columns(const RunRequest& request) {
    if (request.power.alternatives.empty()) return {};
    return {request.power.alternatives, power_column_tests(request.tests)};
}

// A refused data set's row and JSON line.
void add_refusal(const RunRequest& request, BatchTableEntry& entry, const std::string& error, Console& console,
                 BatchDocuments& documents) {
    entry.error = error;
    if (documents.table.wanted())
        documents.table.add(batch_table_row(entry, tail_test_names(request.tests), power_columns(request)), console);
    if (documents.json_lines.wanted())
        documents.json_lines.add(json_refusal_line(entry.file, entry.group, error), console);
}

// One data set's line (and table row) and notes, its JSON line and its
// files; false when it was refused or a file of its own was not written.
bool run_one(const RunRequest& request, BatchDataSet&& data_set, Console& console, BatchDocuments& documents,
             const ReplicateProgress& progress) {
    const auto started = std::chrono::steady_clock::now();
    BatchTableEntry entry;
    entry.file = data_set.file;
    entry.group = data_set.group;
    entry.seed = request.seed.value;
    entry.replicates = request.plan.replicates;
    entry.fit = request.plan.fits;
    const std::string shown = shown_name(request, data_set);
    const LoadOutcome& load = data_set.load;
    if (!load.loaded) {
        console.write_warning(load.message);
        add_refusal(request, entry, load.message.substr(0, load.message.find_last_not_of('\n') + 1), console,
                    documents);
        return false;
    }

    bool written = true;
    const OutputFailure told = [&](const std::filesystem::path& name, const std::string& reason) {
        console.write_warning("Cannot write " + (request.directory / name).string() + ": " + reason + "\n");
    };
    const auto write_output = [&](const std::filesystem::path& path, const std::string& text) {
        const WriteOutcome outcome = replace_file(path, text);
        if (!outcome.written) told(path, outcome.reason);
        return outcome.written;
    };
    const AnalysisJob job = std::move(*data_set.job);
    const DataSet& data = job.data;
    std::optional<BatchOutputNames> outputs;
    if (request.output_directory) {
        outputs = batch_output_names(data_set.file, data_set.group);
        written &= write_output(*request.output_directory / outputs->check, echo_text(data));
    }

    const LikelihoodModel model(data);
    const int threads_elsewhere = threads_for_other_ranks({request.plan.threads, request.threads_limit});
    std::optional<DataSetAnalysis> found =
        analyse_among_ranks(job, threads_elsewhere, model, progress, data_set.drawing_rank);
    if (found) {
        try {
            found->power = power_among_ranks(job, *found, request.power, threads_elsewhere, data_set.drawing_rank);
        } catch (const std::bad_alloc&) {
            found.reset();
        }
    }
    if (!found) {
        const std::string error = shown + ": " + samples_failure_text(request.plan.replicates);
        console.write_warning(error + "\n");
        add_refusal(request, entry, error, console, documents);
        return false;
    }
    bool row_on_standard_output = false;
    if (documents.table.wanted()) {
        entry.data = &data;
        entry.tests = &found->tests;
        entry.statistics = &found->statistics;
        entry.joint = &found->joint;
        entry.warnings = &found->warnings;
        entry.generator = job.plan.source;
        entry.power = &found->power;
        row_on_standard_output =
            documents.table.add(batch_table_row(entry, tail_test_names(request.tests), power_columns(request)),
                                console) &&
            request.table_to_standard_output;
    }
    // The rows of --table - take the place of the lines on standard output.
    if (!row_on_standard_output) {
        console.write(batch_result_line(shown, found->tests));
        if (!request.summary) console.write(power_lines(found->power));
    }
    if (!load.note.empty()) console.write_warning(load.note);
    if (generator_needs_note(job.plan.source))
        console.write_warning(shown + ": note: " + generator_reason_text(job.plan.source) + "\n");
    for (const RunWarning& warning : found->warnings) console.write_warning(shown + ": " + warning_text(warning));
    if (const std::optional<std::string> note = boundary_note(found->tests))
        console.write_warning(shown + ": note: " + *note + "\n");
    if (documents.json_lines.wanted()) {
        const double wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        RunReport report = analysis_report(PROGRAM_VERSION, job, *found, wall_seconds);
        report.threads_reason = threads_reason({request.plan.threads, request.threads_limit}, found->replicates.threads,
                                               data_set.drawing_rank.value_or(0) != 0);
        documents.json_lines.add(json_report_line(report, data_set.file, data_set.group), console);
    }
    if (outputs)
        written &= write_output(*request.output_directory / outputs->results, report_text(data, found->tests).results);
    written &= write_data_set_files(request, data_set_files(request, data_set.file, data_set.group), job, *found,
                                    started, console, told);
    if (request.summary) {
        // The block begins with two line ends after the results' last line,
        // which has none; the data set's line has its own.
        const std::string summary =
            run_summary_text({data, found->tests, found->statistics, found->joint, found->warnings, job.seed.value,
                              generator_name(job.plan.source.kind), shown, job.plan.fits});
        console.write(std::string_view(summary).substr(1));
        if (!found->power.empty()) console.write(std::string("\n").append(power_lines(found->power)));
    }
    return written;
}

}  // namespace

BatchOutputNames batch_output_names(std::string_view data_file, const std::optional<std::string>& group) {
    const std::string name = data_set_file_name(data_file, group);
    return {name + ".check.txt", name + ".results.txt"};
}

DataSetFiles data_set_files(const RunRequest& request, std::string_view data_file,
                            const std::optional<std::string>& group) {
    DataSetFiles files;
    const std::string name = data_set_file_name(data_file, group);
    if (request.samples) files.samples = name_for_data_set(request.samples->string(), name);
    if (request.plot) files.plot = name_for_data_set(request.plot->string(), name);
    if (request.power_csv) files.power_csv = name_for_data_set(request.power_csv->string(), name);
    if (request.power_plot) files.power_plot = name_for_data_set(request.power_plot->string(), name);
    if (one_data_set(request.data_files, request.reading)) {
        files.json = request.json;
        files.json_to_standard_output = request.json_to_standard_output;
    }
    return files;
}

bool one_data_set(const std::vector<std::string>& data_files, const DataReading& reading) {
    return data_files.size() == 1 && !reading.by;
}

BatchDataSets read_data_files(const RunRequest& request) {
    StandardInput standard_input;
    BatchDataSets files;
    for (const std::string& name : request.data_files) files.push_back(read_data_file(request, name, standard_input));
    return files;
}

int run_batch(const RunRequest& request, Console& console, BatchDataSets read_at_start) {
    StandardInput standard_input;
    bool all_tested = true;
    // With one data set, its JSON document is written as its own file.
    const bool json_lines = !one_data_set(request.data_files, request.reading);
    BatchDocuments documents{BatchDocument(request.table, request.table_to_standard_output, request.directory,
                                           batch_table_header(tail_test_names(request.tests), power_columns(request))),
                             json_lines
                                 ? BatchDocument(request.json, request.json_to_standard_output, request.directory)
                                 : BatchDocument(std::nullopt, false, request.directory)};
    const int files = static_cast<int>(request.data_files.size());
    BatchDataSets read_ahead = std::move(read_at_start);
    // Under mpirun rank 0 reads every file first, and tells what each one's
    // reading found when the batch comes to it; alone, each file is read in
    // its turn, unless the set-up read them all already.
    if (read_ahead.empty() && rank_count() > 1) read_ahead = read_data_files(request);
    if (rank_count() > 1)
        share_files(read_ahead, threads_for_other_ranks({request.plan.threads, request.threads_limit}));
    ProgressLine progress_line(console, files);
    for (int done = 0; done < files; ++done) {
        const auto index = static_cast<std::size_t>(done);
        const ReplicateProgress progress = [&](int replicates_done) {
            progress_line.show(done, replicates_done, request.plan.replicates);
        };
        progress(0);
        std::vector<BatchDataSet> data_sets = read_ahead.empty()
                                                  ? read_data_file(request, request.data_files[index], standard_input)
                                                  : std::move(read_ahead[index]);
        for (BatchDataSet& data_set : data_sets)
            all_tested &= run_one(request, std::move(data_set), console, documents, progress);
    }
    console.end_progress();

    const bool written = !documents.table.failed() && !documents.json_lines.failed();
    if (request.seed_from_clock) console.write_warning(seed_line(request.seed));
    return all_tested && written && !console.output_failed() ? 0 : 1;
}

}  // namespace raffle
