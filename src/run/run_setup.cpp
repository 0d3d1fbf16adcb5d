#include "run/run_setup.h"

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

// The path as the system would resolve it, for telling two names of one file apart.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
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

    std::vector<std::pair<fs::path, std::string>> taken;
    for (const char* own : {DATA_FILE_NAME, ECHO_FILE_NAME, RESULTS_FILE_NAME})
        taken.emplace_back(resolved(request.directory / own), std::string("the run's ") + own);
    for (const std::string& name : settings.data_files)
        if (name != "-") taken.emplace_back(resolved(request.directory / name), "a data file named");

    if (settings.output_directory) {
        if (settings.data_files.empty()) return refusal("--output-dir is for a run on data files named");
        const fs::path directory = request.directory / *settings.output_directory;
        const std::string shown = "cannot write in " + quoted_name(*settings.output_directory) + " (--output-dir): ";
        const fs::file_status status = fs::status(directory, error);
        if (error || !fs::exists(status)) return refusal(shown + error_reason(error ? error.value() : ENOENT));
        if (!fs::is_directory(status)) return refusal(shown + error_reason(ENOTDIR));
        // Each output belongs to one data file: the same file named twice
        // shares them, two files of one name in different directories may not.
        std::vector<std::pair<fs::path, fs::path>> outputs;  // output, the data file it belongs to
        for (const std::string& name : settings.data_files) {
            const fs::path source = name == "-" ? fs::path("-") : resolved(request.directory / name);
            const BatchOutputNames names = batch_output_names(name);
            for (const fs::path& output : {names.check, names.results}) {
                const fs::path path = directory / output;
                const std::string cannot = "cannot write " + quoted_name(path.string()) + " (--output-dir): ";
                const fs::path target = resolved(path);
                bool shared = false;
                for (const auto& [other, owner] : outputs) {
                    if (other != target) continue;
                    if (owner != source) return refusal(cannot + "two data files of one name would share it");
                    shared = true;
                }
                if (shared) continue;
                for (const auto& [other, owner] : taken)
                    if (other == target) return refusal(cannot + "it is " + owner);
                if (fs::is_directory(fs::status(path, error))) return refusal(cannot + "it is a directory");
                const WriteOutcome tried = try_output(path);
                if (!tried.written) return refusal(cannot + tried.reason);
                outputs.emplace_back(target, source);
            }
        }
        for (const auto& [output, owner] : outputs) taken.emplace_back(output, "the output of a data file");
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
            const fs::path target = resolved(path);
            for (const auto& [other, owner] : taken)
                if (other == target) return refusal(shown + "it is " + owner);
            taken.emplace_back(target, std::string("the file of ") + file.option);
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
