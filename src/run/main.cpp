// raffletest: a Monte Carlo likelihood test of the fair raffle model on the
// data file raffledata.txt in the working directory, or on the data files
// named as arguments (run/batch_run.h). Without arguments it runs as it
// always has; the options (run/command_line.h) choose the seed, the
// replicates, the directory and extra reports.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/processors.h"
#include "platform/ranks.h"
#include "run/batch_run.h"
#include "run/clock_seed.h"
#include "run/command_line.h"
#include "run/console.h"
#include "run/run_sequence.h"
#include "run/run_setup.h"
#include "run/shared_replicates.h"
#include "run/version.h"

namespace {

// A refused command line or setup: nothing else is written.
constexpr int REFUSED_STATUS = 2;

// A failure that the run could not take in its stride (an exception that no
// phase handles): one line on standard error, on a line of its own, and
// without allocating, as memory may be what ran out.
constexpr int FAILED_STATUS = 1;

int report_failure(const char* reason) {
    std::fputs("\n", stderr);
    std::fputs(raffle::PROGRAM_NAME, stderr);
    std::fputs(": ", stderr);
    std::fputs(reason, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    // Other ranks may wait for this one in the middle of a data set.
    if (raffle::rank_count() > 1) raffle::abort_ranks("", FAILED_STATUS);
    return FAILED_STATUS;
}

int run(int argc, char** argv);

// Under mpirun, rank 0 runs the program and the other ranks serve it
// replicates (run/shared_replicates.h) until it is done.
int run_ranks(int argc, char** argv) {
    if (raffle::rank_index() != 0) return raffle::serve_replicates();
    const int status = run(argc, argv);
    raffle::end_shared_replicates();
    return status;
}

int print(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    return std::fflush(stream) == 0 && !std::ferror(stream) ? 0 : 1;
}

int run(int argc, char** argv) {
    const std::uint32_t started_at = raffle::clock_seed();
    raffle::prepare_process();
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const raffle::CommandLine command = raffle::parse_command_line(arguments);
    switch (command.action) {
        case raffle::CommandAction::help: return print(stdout, raffle::help_text());
        case raffle::CommandAction::version: return print(stdout, raffle::version_text(raffle::PROGRAM_VERSION));
        case raffle::CommandAction::refuse: print(stderr, command.message); return REFUSED_STATUS;
        case raffle::CommandAction::run: break;
    }

    std::error_code error;
    std::filesystem::path directory = std::filesystem::current_path(error);
    if (error) directory = ".";
    raffle::RunSetup setup =
        raffle::prepare_run(command.settings, directory, started_at, raffle::available_processors());
    if (!setup.request) {
        print(stderr, setup.message);
        return REFUSED_STATUS;
    }
    raffle::SystemConsole console(setup.request->json_to_standard_output || setup.request->table_to_standard_output);
    if (!setup.request->data_files.empty())
        return raffle::run_batch(*setup.request, console, std::move(setup.data_sets_read));
    return raffle::run_program(*setup.request, console);
}

}  // namespace

int main(int argc, char** argv) {
    raffle::start_ranks(argc, argv);
    try {
        const int status = run_ranks(argc, argv);
        raffle::finish_ranks();
        return status;
    } catch (const std::bad_alloc&) {
        return report_failure(std::strerror(ENOMEM));
    } catch (const std::exception& failure) {
        return report_failure(failure.what());
    } catch (...) {
        return report_failure("failed for an unknown reason");
    }
}
