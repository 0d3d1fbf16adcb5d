#include "run/run_setup.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "data/data_parser.h"
#include "data/echo.h"
#include "platform/files.h"
#include "report/data_set_name.h"
#include "run/thread_count.h"
#include "text/quoted_text.h"

namespace raffle {

namespace {

namespace fs = std::filesystem;

RunSetup refusal(const std::string& text) { return {std::nullopt, std::string(PROGRAM_NAME) + ": " + text + "\n", {}}; }

// A name as a refusal shows it: quoted, escaped, and cut short only when it
// is far longer than a path usually is.
constexpr std::size_t SHOWN_NAME_LIMIT = 160;

std::string quoted_name(std::string_view name) { return quoted_text(name, {.quote = '\'', .limit = SHOWN_NAME_LIMIT}); }

// The file a name reaches, every link followed, for telling two names of one
// file apart; where a link cannot be followed, as far as it got.
fs::path resolved(const fs::path& path) { return file_named(path).path; }

// Why an output cannot be written where its links lead, when its own
// directory exists: a loop of links, a component that cannot be looked at, or
// a dangling link into a directory that does not exist.
std::optional<std::string> unreachable(const LinkResolution& file) {
    if (file.error) return file.error.message();
    if (file.directory_missing)
        return "it links to " + quoted_name(file.path.string()) + ", whose directory does not exist";
    return std::nullopt;
}

// The name is a reference into the settings, so an entry is valid only as long as they are.
struct RequestedFile {
    const char* option;
    const std::optional<std::string>& name;
};

// Every file of the run, followed to the file it is, with what it is to the run.
using TakenFiles = std::vector<std::pair<fs::path, std::string>>;

// The directory a file's name puts it in ("." for a bare name).
fs::path directory_of(const fs::path& path) {
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Whether something stands at the name, its links followed.
bool exists_at(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::status(path, error));
}

// The directories of a run over data files that do not exist yet, made as
// `mkdir -p` makes them, each missing one from the top down; those made are
// taken away again, the deepest first, when the set-up is refused after all.
class MadeDirectories {
public:
    ~MadeDirectories() {
        if (kept_) return;
        std::error_code ignored;
        for (auto made = made_.rbegin(); made != made_.rend(); ++made) fs::remove(*made, ignored);
    }
    // Makes the directory and each missing one above it; why not, when one
    // cannot be made.
    std::optional<std::string> make(const fs::path& directory) {
        std::vector<fs::path> missing;
        for (fs::path at = directory; !at.empty() && !exists_at(at); at = at.parent_path()) {
            missing.push_back(at);
            if (at == at.parent_path()) break;
        }
        for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
            std::error_code error;
            if (!fs::create_directory(*level, error) && error)
                return "cannot make the directory " + quoted_name(level->string()) + ": " + error_reason(error.value());
            made_.push_back(*level);
        }
        return std::nullopt;
    }
    void keep() { kept_ = true; }

private:
    std::vector<fs::path> made_;
    bool kept_ = false;
};

// A file that a run over data files will write, as the set-up plans it.
struct PlannedOutput {
    fs::path path;                  // where it is written: in the run's directory
    std::string shown;              // how a refusal names it, up to the reason: "cannot write 'x' (--plot): "
    std::string owner;              // what it is to the run, for another file that would be it
    std::string role;               // the option's file it is: "--plot", or an --output-dir file's ending
    std::string source;             // the data set it belongs to (its file followed, and its group); empty for none
    std::string source_shown;       // that data set as a refusal names it
    fs::path target{};              // where its links lead
    bool written_directly = false;  // a device: two outputs may share it
    bool shared = false;            // the file of the same data set named again: planned once
};

// The files a run over data files writes, checked before anything runs:
// none may be a data file named, the run's own files or another output
// (the same data file named twice shares its own); each must be a name its
// directory can hold; missing directories are made.
class OutputPlan {
public:
    explicit OutputPlan(TakenFiles& taken) : taken_(taken) {}

    // Checks the output against the files taken so far and adds it; why
    // not, when it cannot be.
    std::optional<std::string> add(PlannedOutput output) {
        if (is_written_directly(output.path)) {
            output.written_directly = true;
            outputs_.push_back(std::move(output));
            return std::nullopt;
        }
        std::error_code error;
        const fs::path directory = directory_of(output.path);
        const fs::file_status directory_status = fs::status(directory, error);
        const bool directory_exists = fs::exists(directory_status);
        if (directory_exists && !fs::is_directory(directory_status))
            return output.shown + "its directory is not a directory";
        if (fs::is_directory(fs::status(output.path, error))) return output.shown + "it is a directory";
        const LinkResolution file = file_named(output.path);
        if (file.error || (file.directory_missing && directory_exists)) return output.shown + *unreachable(file);
        // Below a directory still to be made, nothing is there yet: the name
        // as written is the file.
        output.target = file.directory_missing ? file.path.lexically_normal() : file.path;
        for (const PlannedOutput& other : outputs_) {
            if (other.written_directly || other.target != output.target) continue;
            if (other.role == output.role && other.source == output.source) {
                output.shared = true;
                break;
            }
            if (other.role == output.role)
                return output.shown + "the data sets " + other.source_shown + " and " + output.source_shown +
                       " would share it";
            return output.shown + "it is " + other.owner;
        }
        if (!output.shared)
            for (const auto& [other, owner] : taken_)
                if (other == output.target) return output.shown + "it is " + owner;
        outputs_.push_back(std::move(output));
        return std::nullopt;
    }

    // Once every output is planned: the directory named and those of the
    // outputs made where missing, and each output tried as it will be
    // written; the outputs are then taken. Why not, when one cannot be.
    std::optional<std::string> make(const std::optional<std::pair<fs::path, std::string>>& named_directory) {
        if (named_directory && !exists_at(named_directory->first))
            if (const auto reason = directories_.make(named_directory->first)) return named_directory->second + *reason;
        for (const PlannedOutput& output : outputs_) {
            if (output.written_directly || output.shared) continue;
            const fs::path directory = directory_of(output.path);
            if (exists_at(directory)) continue;
            if (const auto reason = directories_.make(directory)) return output.shown + *reason;
        }
        for (const PlannedOutput& output : outputs_) {
            if (output.shared) continue;
            const WriteOutcome tried = try_output(output.path);
            if (!tried.written) return output.shown + tried.reason;
        }
        for (const PlannedOutput& output : outputs_)
            if (!output.written_directly && !output.shared) taken_.emplace_back(output.target, output.owner);
        directories_.keep();
        return std::nullopt;
    }

private:
    TakenFiles& taken_;
    std::vector<PlannedOutput> outputs_;
    MadeDirectories directories_;
};

// A data set of the batch, as its outputs are named.
struct NamedDataSet {
    std::string file;
    std::optional<std::string> group;
    std::string source;  // its file followed ("-": standard input), then its group
    std::string shown;   // quoted, for a refusal
};

std::vector<NamedDataSet> named_data_sets(const RunRequest& request, const BatchDataSets& read) {
    std::vector<NamedDataSet> data_sets;
    const auto add = [&](const std::string& file, const std::optional<std::string>& group) {
        std::string source = file == "-" ? std::string("-") : resolved(request.directory / file).string();
        if (group) source += std::string(1, '\0') + *group;
        data_sets.push_back({file, group, source, quoted_name(data_set_label(file, request.reading.by, group))});
    };
    if (read.empty()) {
        for (const std::string& file : request.data_files) add(file, std::nullopt);
        return data_sets;
    }
    // A refused file, or data set, has no outputs.
    for (const std::vector<BatchDataSet>& file : read)
        for (const BatchDataSet& data_set : file)
            if (data_set.load.loaded) add(data_set.file, data_set.group);
    return data_sets;
}

// The checks of a run over data files, once the run's own files and the data
// files are taken: every output of the batch and of each data set (its
// --output-dir files, its samples and plot) planned, then its directories
// made and each tried. Sets the output directory; reads the data files at
// once (into `read`) where the names of their groups' files are needed.
//
// Reading the tables here, rather than refusing a file whose groups collide
// when the batch comes to it, keeps one rule for every collision: the
// command line is refused before anything runs or is written, so that a
// batch of hours never stops halfway with half its files written. It costs
// holding every file's data sets at once (20 bytes a row; a file's text is
// let go once read), as rank 0 under mpirun holds them anyway, and
// each file is read once: the batch tests what was read here.
std::optional<std::string> check_batch_outputs(const RunSettings& settings, RunRequest& request, TakenFiles& taken,
                                               BatchDataSets& read) {
    if (settings.reading.by && (settings.output_directory || settings.samples || settings.plot))
        read = read_data_files(request);
    const std::vector<NamedDataSet> data_sets = named_data_sets(request, read);
    OutputPlan plan(taken);

    std::optional<std::pair<fs::path, std::string>> named_directory;
    if (settings.output_directory) {
        const fs::path directory = request.directory / *settings.output_directory;
        const std::string shown = "cannot write in " + quoted_name(*settings.output_directory) + " (--output-dir): ";
        std::error_code error;
        const fs::file_status status = fs::status(directory, error);
        if (fs::exists(status) && !fs::is_directory(status)) return shown + error_reason(ENOTDIR);
        named_directory.emplace(directory, shown);
        request.output_directory = directory;
        for (const NamedDataSet& data_set : data_sets) {
            const BatchOutputNames names = batch_output_names(data_set.file, data_set.group);
            const std::pair<const fs::path&, const char*> outputs[] = {{names.check, "check"},
                                                                       {names.results, "results"}};
            for (const auto& [output, role] : outputs) {
                const fs::path path = directory / output;
                const std::string name = (fs::path(*settings.output_directory) / output).string();
                if (auto refused = plan.add({path, "cannot write " + quoted_name(path.string()) + " (--output-dir): ",
                                             "the output of a data file, " + quoted_name(name), role, data_set.source,
                                             data_set.shown}))
                    return refused;
            }
        }
    }

    const auto add_option_file = [&](const char* option, const std::string& name) {
        return plan.add({request.directory / name,
                         "cannot write " + quoted_name(name) + " (" + option + "): ",
                         std::string("the file of ") + option,
                         option,
                         {},
                         {}});
    };
    // Each data set's file of the option, its name in the pattern.
    const auto add_data_set_files = [&](const char* option,
                                        const std::optional<std::string>& pattern) -> std::optional<std::string> {
        if (!pattern) return std::nullopt;
        for (const NamedDataSet& data_set : data_sets) {
            const std::string name = name_for_data_set(*pattern, data_set_file_name(data_set.file, data_set.group));
            if (auto refused =
                    plan.add({request.directory / name, "cannot write " + quoted_name(name) + " (" + option + "): ",
                              std::string("the file of ") + option + " for " + data_set.shown, option, data_set.source,
                              data_set.shown}))
                return refused;
        }
        return std::nullopt;
    };
    if (settings.json && *settings.json != "-")
        if (auto refused = add_option_file("--json", *settings.json)) return refused;
    if (auto refused = add_data_set_files("--samples", settings.samples)) return refused;
    if (auto refused = add_data_set_files("--plot", settings.plot)) return refused;
    if (settings.table && *settings.table != "-")
        if (auto refused = add_option_file("--table", *settings.table)) return refused;
    return plan.make(named_directory);
}

}  // namespace

RunSetup prepare_run(const RunSettings& settings, const fs::path& working_directory, std::uint32_t clock_seed,
                     ProcessorCount processors) {
    RunRequest request;
    request.seed = RunSeed{settings.seed.value_or(clock_seed)};
    request.seed_from_clock = !settings.seed.has_value();
    request.plan.replicates = settings.replicates;
    const ThreadCount threads = thread_count(settings.threads, processors);
    request.plan.threads = threads.threads;
    request.plan.fits = settings.fit;
    request.threads_limit = threads.limit;
    request.generator = settings.generator;
    request.wait_for_key = settings.wait_for_key && settings.data_files.empty();
    request.directory = working_directory;
    request.data_files = settings.data_files;
    request.reading = settings.reading;
    if (!settings.data_files.empty()) {
        // With several data sets, each one's file of these options needs a
        // name of its own.
        if (!one_data_set(settings.data_files, settings.reading)) {
            const RequestedFile each[] = {{"--samples", settings.samples},
                                          {"--plot", settings.plot},
                                          {"--power-csv", settings.power_csv},
                                          {"--power-plot", settings.power_plot}};
            for (const RequestedFile& file : each)
                if (file.name && !names_each_data_set(*file.name)) {
                    const fs::path given(*file.name);
                    const fs::path example = given.parent_path() / ("{name}" + given.extension().string());
                    return refusal(std::string(file.option) + " " + quoted_name(*file.name) +
                                   " names one file for several data sets: put {name} in it where each one's "
                                   "name goes, as in " +
                                   quoted_name(example.string()));
                }
        }
        if (settings.json == "-" && settings.table == "-")
            return refusal("--json and --table cannot both take standard output");
    } else if (settings.table) {
        return refusal("--table is for a run on data files named");
    }

    std::error_code error;
    if (settings.directory) {
        request.directory = working_directory / *settings.directory;
        const fs::file_status status = fs::status(request.directory, error);
        if (error || !fs::exists(status))
            return refusal("cannot run in " + quoted_name(*settings.directory) +
                           " (-C): " + error_reason(error ? error.value() : ENOENT));
        if (!fs::is_directory(status))
            return refusal("cannot run in " + quoted_name(*settings.directory) + " (-C): " + error_reason(ENOTDIR));
    }

    TakenFiles taken;
    const char* const own_files[] = {DATA_FILE_NAME, ECHO_FILE_NAME, RESULTS_FILE_NAME};
    for (const char* own : own_files)
        taken.emplace_back(resolved(request.directory / own), std::string("the run's ") + own);
    if (settings.data_files.empty()) {
        // The run's own outputs, the echo and the results: neither may be the
        // data file, nor the one the other.
        for (std::size_t output = 1; output < std::size(own_files); ++output) {
            const fs::path path = request.directory / own_files[output];
            if (is_written_directly(path)) continue;
            const std::string shown = std::string("cannot write the run's ") + own_files[output] + ": ";
            const LinkResolution file = file_named(path);
            if (const std::optional<std::string> reason = unreachable(file)) return refusal(shown + *reason);
            for (std::size_t other = 0; other < output; ++other)
                if (taken[other].first == file.path) return refusal(shown + "it is " + taken[other].second);
        }
    }
    for (const std::string& name : settings.data_files)
        if (name != "-")
            taken.emplace_back(resolved(request.directory / name), "a data file named " + quoted_name(name));

    if (settings.output_directory && settings.data_files.empty())
        return refusal("--output-dir is for a run on data files named");

    if (settings.json) {
        request.json_to_standard_output = *settings.json == "-";
        if (!request.json_to_standard_output) request.json = *settings.json;
    }
    if (settings.table) {
        request.table_to_standard_output = *settings.table == "-";
        if (!request.table_to_standard_output) request.table = *settings.table;
    }
    if (settings.samples) request.samples = *settings.samples;
    if (settings.plot) request.plot = *settings.plot;
    request.summary = settings.summary;
    request.tests.free_r_test = settings.free_r_test;
    request.power = settings.power;
    request.tests.classes_kept = settings.power.wanted();
    if (settings.power_plot && !settings.power.curve)
        return refusal("--power-plot draws the curve of --power-curve, which is not given");
    if (settings.power_csv && !settings.power.wanted())
        return refusal("--power-csv is for a run with --power or --power-curve");
    if (settings.trials_for_power) {
        if (settings.power.alternatives.size() != 1)
            return refusal("--trials-for-power needs one alternative, given with --power R1,T1");
        if (!settings.data_files.empty()) return refusal("--trials-for-power is for a run on raffledata.txt");
    }
    request.trials_for_power = settings.trials_for_power;
    request.power_test = settings.power_test;
    if (settings.power_csv) request.power_csv = *settings.power_csv;
    if (settings.power_plot) request.power_plot = *settings.power_plot;

    if (!settings.data_files.empty()) {
        BatchDataSets read;
        if (const std::optional<std::string> refused = check_batch_outputs(settings, request, taken, read))
            return refusal(*refused);
        return {request, {}, std::move(read)};
    }

    const RequestedFile files[] = {{"--json", settings.json},
                                   {"--samples", settings.samples},
                                   {"--plot", settings.plot},
                                   {"--power-csv", settings.power_csv},
                                   {"--power-plot", settings.power_plot}};
    for (const RequestedFile& file : files) {
        if (!file.name || (*file.name == "-" && std::string_view(file.option) == "--json")) continue;
        const fs::path path = request.directory / *file.name;
        const std::string shown = "cannot write " + quoted_name(*file.name) + " (" + file.option + "): ";
        const fs::file_status parent_status = fs::status(directory_of(path), error);
        if (error || !fs::exists(parent_status)) return refusal(shown + "its directory does not exist");
        if (!fs::is_directory(parent_status)) return refusal(shown + "its directory is not a directory");
        if (fs::is_directory(fs::status(path, error))) return refusal(shown + "it is a directory");
        // A device or an open descriptor is written to, never replaced: two
        // options may share it.
        if (!is_written_directly(path)) {
            const LinkResolution target = file_named(path);
            if (const std::optional<std::string> reason = unreachable(target)) return refusal(shown + *reason);
            for (const auto& [other, owner] : taken)
                if (other == target.path) return refusal(shown + "it is " + owner);
            taken.emplace_back(target.path, std::string("the file of ") + file.option);
        }
        const WriteOutcome tried = try_output(path);
        if (!tried.written) return refusal(shown + tried.reason);
    }
    return {request, {}, {}};
}

}  // namespace raffle
