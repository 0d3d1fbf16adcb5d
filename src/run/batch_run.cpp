#include "run/batch_run.h"

#include <cerrno>
#include <new>
#include <optional>
#include <string>

#include "data/data_set.h"
#include "estimate/log_likelihood.h"
#include "platform/files.h"
#include "report/batch_line.h"
#include "report/warning_text.h"
#include "run/data_files.h"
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

// One file's line and notes; false when it was refused.
bool run_one(const RunRequest& request, const std::string& name, StandardInput& standard_input, Console& console) {
    const std::string shown = data_file_shown(name);
    DataSet data;
    LoadOutcome load;
    try {
        const FileText file = name == "-" ? standard_input.text()
                                          : read_file_beginning(request.directory / name, DATA_TEXT_LIMIT);
        load = data_set_from_file(file, shown, data);
    } catch (const std::bad_alloc&) {
        load = {false, "Cannot read " + shown + ": " + error_reason(ENOMEM) + "\n"};
    }
    if (!load.loaded) {
        console.write_warning(load.message);
        return false;
    }

    const GeneratorChoice generator = choose_run_generator(request, data);
    const LikelihoodModel model(data);
    const std::optional<DataSetAnalysis> found = analyse_data_set(request, model, generator, [](int) {});
    if (!found) {
        console.write_warning(shown + ": " + samples_failure_text(request.plan.replicates) + "\n");
        return false;
    }
    console.write(batch_result_line(name, found->tests));
    if (generator_needs_note(generator))
        console.write_warning(shown + ": note: " + generator_reason_text(generator) + "\n");
    for (const RunWarning& warning : found->warnings) console.write_warning(shown + ": " + warning_text(warning));
    return true;
}

}  // namespace

int run_batch(const RunRequest& request, Console& console) {
    StandardInput standard_input;
    bool all_tested = true;
    for (const std::string& name : request.data_files)
        all_tested &= run_one(request, name, standard_input, console);
    if (request.seed_from_clock) console.write_warning(seed_line(request.seed));
    return all_tested && !console.output_failed() ? 0 : 1;
}

}  // namespace raffle
