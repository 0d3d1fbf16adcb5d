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
#include "platform/appended_output.h"
#include "platform/files.h"
#include "platform/ranks.h"
#include "replicate/rank_assignment.h"
#include "report/batch_line.h"
#include "report/batch_progress.h"
#include "report/batch_table.h"
#include "report/json_report.h"
#include "report/report.h"
#include "report/warning_text.h"
#include "run/data_files.h"
#include "run/shared_replicates.h"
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

// Writes one output of a file; false, told on standard error, when it cannot.
bool write_output(const std::filesystem::path& path, const std::string& text, Console& console) {
    const WriteOutcome outcome = replace_file(path, text);
    if (!outcome.written) console.write_warning("Cannot write " + path.string() + ": " + outcome.reason + "\n");
    return outcome.written;
}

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

// A data set of a data file read and parsed, with what its loading would
// tell: one per group with --by.
struct LoadedFile {
    LoadOutcome load;
    DataSet data;
    std::string name;                 // as lines name it: the file's, with its group under --by
    std::optional<int> drawing_rank;  // under mpirun, the rank that draws all its replicates (share_files)
};

// "long.csv[subject=s01]": a group's data set named by its file, the group
// column and the value.
std::string group_name(const RunRequest& request, const std::string& name, const DataGroup& group) {
    if (!request.reading.by) return name;
    return (name == "-" ? data_file_shown(name) : name) + "[" + *request.reading.by + "=" + group.value + "]";
}

std::vector<LoadedFile> load_file(const RunRequest& request, const std::string& name, StandardInput& standard_input) {
    std::vector<LoadedFile> loaded;
    const std::string shown = data_file_shown(name);
    try {
        const FileText file = name == "-" ? standard_input.text()
                                          : read_file_beginning(request.directory / name, DATA_TEXT_LIMIT);
        std::vector<DataGroup> groups;
        const LoadOutcome load = data_sets_from_file(file, shown, request.reading, groups);
        if (!load.loaded) return {LoadedFile{load, {}, name, {}}};
        for (DataGroup& group : groups) {
            LoadedFile one{load, std::move(group.data), group_name(request, name, group), {}};
            // Refused as it is read, so that under mpirun no rank is given it.
            const std::optional<std::string> refusal =
                memory_refusal(request, one.data, choose_run_generator(request, one.data));
            if (refusal) one.load = {false, data_file_shown(one.name) + ": " + *refusal + "\n", {}};
            loaded.push_back(std::move(one));
        }
    } catch (const std::bad_alloc&) {
        loaded.clear();
        loaded.push_back({{false, "Cannot read " + shown + ": " + error_reason(ENOMEM) + "\n", {}}, {}, name, {}});
    }
    return loaded;
}

// Under mpirun, with at least as many data sets that load as ranks, the
// ranks share them: each draws every replicate of the data sets given to it
// (replicate/rank_assignment.h, each one's cost its rows times the
// replicates), side by side; with fewer, the data sets are run in turn, each
// one's replicates shared among all ranks. Either way every data set's
// samples are those of the program alone. Sets each data set's drawing rank
// (none for a refused one, or for every one when the ranks share each one's
// replicates).
void share_files(const RunRequest& request, std::vector<std::vector<LoadedFile>>& files) {
    std::vector<LoadedFile*> loaded;
    for (std::vector<LoadedFile>& groups : files)
        for (LoadedFile& file : groups)
            if (file.load.loaded) loaded.push_back(&file);
    if (static_cast<int>(loaded.size()) < rank_count()) return;
    std::vector<std::int64_t> costs;
    std::vector<WholeDataSet> whole;
    for (const LoadedFile* file : loaded) {
        costs.push_back(static_cast<std::int64_t>(file->data.rows.size()) * request.plan.replicates);
        SamplingPlan plan = request.plan;
        plan.generator = choose_run_generator(request, file->data).kind;
        whole.push_back({0, plan, &file->data});
    }
    const std::vector<int> ranks = assign_to_processes(costs, rank_count());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        whole[i].rank = ranks[i];
        loaded[i]->drawing_rank = ranks[i];
    }
    share_data_sets(request.seed, whole);
}

// A refused file's row and JSON line.
void add_refusal(const RunRequest& request, BatchTableEntry& entry, const std::string& error, Console& console,
                 BatchDocuments& documents) {
    entry.error = error;
    if (documents.table.wanted()) documents.table.add(batch_table_row(entry, request.plan.free_r_test), console);
    if (documents.json_lines.wanted()) documents.json_lines.add(json_refusal_line(entry.file, error), console);
}

// One file's line (or table row) and notes, its JSON line and its outputs;
// false when it was refused or an output of its own was not written.
bool run_one(const RunRequest& request, const std::string& name, LoadedFile&& file, Console& console,
             BatchDocuments& documents, const ReplicateProgress& progress, std::optional<int> drawing_rank) {
    const auto started = std::chrono::steady_clock::now();
    BatchTableEntry entry;
    entry.file = name;
    entry.seed = request.seed;
    entry.replicates = request.plan.replicates;
    const std::string shown = data_file_shown(name);
    const DataSet data = std::move(file.data);
    const LoadOutcome& load = file.load;
    if (!load.loaded) {
        console.write_warning(load.message);
        add_refusal(request, entry, load.message.substr(0, load.message.find_last_not_of('\n') + 1), console,
                    documents);
        return false;
    }

    bool written = true;
    std::optional<BatchOutputNames> outputs;
    if (request.output_directory) {
        outputs = batch_output_names(name);
        written &= write_output(*request.output_directory / outputs->check, echo_text(data), console);
    }

    const GeneratorChoice generator = choose_run_generator(request, data);
    const LikelihoodModel model(data);
    const std::optional<DataSetAnalysis> found = analyse_data_set(request, model, generator, progress, drawing_rank);
    if (!found) {
        const std::string error = shown + ": " + samples_failure_text(request.plan.replicates);
        console.write_warning(error + "\n");
        add_refusal(request, entry, error, console, documents);
        return false;
    }
    bool in_table = false;
    if (documents.table.wanted()) {
        entry.data = &data;
        entry.tests = &found->tests;
        entry.statistics = &found->statistics;
        entry.joint = &found->joint;
        entry.warnings = &found->warnings;
        entry.generator = generator;
        in_table = documents.table.add(batch_table_row(entry, request.plan.free_r_test), console);
    }
    // Without a table, or once it cannot be written, the file's line.
    if (!in_table) console.write(batch_result_line(name, found->tests));
    if (!load.note.empty()) console.write_warning(load.note);
    if (generator_needs_note(generator))
        console.write_warning(shown + ": note: " + generator_reason_text(generator) + "\n");
    for (const RunWarning& warning : found->warnings) console.write_warning(shown + ": " + warning_text(warning));
    if (documents.json_lines.wanted()) {
        const double wall_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        documents.json_lines.add(
            json_report_line(
                analysis_report(PROGRAM_VERSION, request.seed, request.plan.replicates, wall_seconds, data, *found),
                name),
            console);
    }
    if (outputs)
        written &= write_output(*request.output_directory / outputs->results, report_text(data, found->tests).results,
                                console);
    return written;
}

}  // namespace

BatchOutputNames batch_output_names(std::string_view data_file) {
    const std::string stem = data_file == "-" ? std::string("stdin") : std::filesystem::path(data_file).stem().string();
    return {stem + ".check.txt", stem + ".results.txt"};
}

int run_batch(const RunRequest& request, Console& console) {
    StandardInput standard_input;
    bool all_tested = true;
    BatchDocuments documents{
        BatchDocument(request.table, request.table_to_standard_output, request.directory,
                      batch_table_header(request.plan.free_r_test)),
        BatchDocument(request.json, request.json_to_standard_output, request.directory)};
    const int files = static_cast<int>(request.data_files.size());
    std::vector<std::vector<LoadedFile>> read_ahead;
    // Under mpirun rank 0 reads every file first, and tells what each one's
    // loading found when the batch comes to it; alone, each file is read in
    // its turn.
    if (rank_count() > 1) {
        for (const std::string& name : request.data_files)
            read_ahead.push_back(load_file(request, name, standard_input));
        share_files(request, read_ahead);
    }
    ProgressLine progress_line(console, files);
    for (int done = 0; done < files; ++done) {
        const auto index = static_cast<std::size_t>(done);
        const ReplicateProgress progress = [&](int replicates_done) {
            progress_line.show(done, replicates_done, request.plan.replicates);
        };
        progress(0);
        std::vector<LoadedFile> loaded = read_ahead.empty() ? load_file(request, request.data_files[index], standard_input)
                                                            : std::move(read_ahead[index]);
        for (LoadedFile& file : loaded) {
            const std::string name = file.name;
            const std::optional<int> drawing_rank = file.drawing_rank;
            all_tested &= run_one(request, name, std::move(file), console, documents, progress, drawing_rank);
        }
    }
    console.end_progress();

    const bool written = !documents.table.failed() && !documents.json_lines.failed();
    if (request.seed_from_clock) console.write_warning(seed_line(request.seed));
    return all_tested && written && !console.output_failed() ? 0 : 1;
}

}  // namespace raffle
