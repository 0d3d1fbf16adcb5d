#include "run/run_setup.h"

#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "data/data_parser.h"
#include "data/echo.h"
#include "platform/files.h"
#include "run/batch_run.h"
#include "text/quoted_text.h"

namespace raffle {

namespace {

namespace fs = std::filesystem;

RunSetup refusal(const std::string& text) { return {std::nullopt, std::string(PROGRAM_NAME) + ": " + text + "\n"}; }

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
    if (file.directory_missing) return "it links to " + quoted_name(file.path.string()) + ", whose directory does not exist";
    return std::nullopt;
}

struct RequestedFile {
    const char* option;
    const std::optional<std::string>& name;
};

}  // namespace

RunSetup prepare_run(const RunSettings& settings, const fs::path& working_directory, std::uint32_t clock_seed,
                     int processors) {
    RunRequest request;
    request.seed = settings.seed.value_or(clock_seed);
    request.seed_from_clock = !settings.seed.has_value();
    request.plan.replicates = settings.replicates;
    request.plan.threads = settings.threads > 0 ? settings.threads : std::max(1, processors);
    request.generator = settings.generator;
    request.wait_for_key = settings.wait_for_key && settings.data_files.empty();
    request.directory = working_directory;
    request.data_files = settings.data_files;
    request.reading = settings.reading;
    if (!settings.data_files.empty()) {
        // Options whose one file or one summary belongs to a single data set.
        const std::pair<const char*, bool> single[] = {{"--samples", settings.samples.has_value()},
                                                       {"--plot", settings.plot.has_value()},
                                                       {"--summary", settings.summary}};
        for (const auto& [option, given] : single)
            if (given) return refusal(std::string(option) + " is for a run on one data set, not with data files named");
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
            return refusal("cannot run in " + quoted_name(*settings.directory) + " (-C): " +
                           error_reason(error ? error.value() : ENOENT));
        if (!fs::is_directory(status))
            return refusal("cannot run in " + quoted_name(*settings.directory) + " (-C): " + error_reason(ENOTDIR));
    }

    // Every file of the run, followed to the file it is, with what it is to the run.
    std::vector<std::pair<fs::path, std::string>> taken;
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
        if (name != "-") taken.emplace_back(resolved(request.directory / name), "a data file named " + quoted_name(name));

    if (settings.output_directory) {
        if (settings.data_files.empty()) return refusal("--output-dir is for a run on data files named");
        const fs::path directory = request.directory / *settings.output_directory;
        const std::string shown = "cannot write in " + quoted_name(*settings.output_directory) + " (--output-dir): ";
        const fs::file_status status = fs::status(directory, error);
        if (error || !fs::exists(status)) return refusal(shown + error_reason(error ? error.value() : ENOENT));
        if (!fs::is_directory(status)) return refusal(shown + error_reason(ENOTDIR));
        // Each output belongs to one data file: the same file named twice
        // shares them, two files of one name in different directories may not.
        struct Output {
            fs::path file;    // as file_named follows it
            fs::path source;  // the data file it belongs to
            std::string name;  // as the user would name it
        };
        std::vector<Output> outputs;
        for (const std::string& name : settings.data_files) {
            const fs::path source = name == "-" ? fs::path("-") : resolved(request.directory / name);
            const BatchOutputNames names = batch_output_names(name);
            for (const fs::path& output : {names.check, names.results}) {
                const fs::path path = directory / output;
                const std::string cannot = "cannot write " + quoted_name(path.string()) + " (--output-dir): ";
                const LinkResolution file = file_named(path);
                if (const std::optional<std::string> reason = unreachable(file)) return refusal(cannot + *reason);
                const fs::path& target = file.path;
                bool shared = false;
                for (const Output& other : outputs) {
                    if (other.file != target) continue;
                    if (other.source != source) return refusal(cannot + "two data files of one name would share it");
                    shared = true;
                }
                if (shared) continue;
                for (const auto& [other, owner] : taken)
                    if (other == target) return refusal(cannot + "it is " + owner);
                if (fs::is_directory(fs::status(path, error))) return refusal(cannot + "it is a directory");
                const WriteOutcome tried = try_output(path);
                if (!tried.written) return refusal(cannot + tried.reason);
                outputs.push_back({target, source, (fs::path(*settings.output_directory) / output).string()});
            }
        }
        for (const Output& output : outputs)
            taken.emplace_back(output.file, "the output of a data file, " + quoted_name(output.name));
        request.output_directory = directory;
    }

    const RequestedFile files[] = {{"--json", settings.json},
                                   {"--samples", settings.samples},
                                   {"--plot", settings.plot},
                                   {"--table", settings.table}};
    for (const RequestedFile& file : files) {
        const std::string_view option = file.option;
        if (!file.name || (*file.name == "-" && (option == "--json" || option == "--table"))) continue;
        const fs::path path = request.directory / *file.name;
        const std::string shown = "cannot write " + quoted_name(*file.name) + " (" + file.option + "): ";
        fs::path parent = path.parent_path();
        if (parent.empty()) parent = ".";
        const fs::file_status parent_status = fs::status(parent, error);
        if (error || !fs::exists(parent_status))
            return refusal(shown + "its directory does not exist");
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
    request.plan.free_r_test = settings.free_r_test;
    return {request, {}};
}

}  // namespace raffle
