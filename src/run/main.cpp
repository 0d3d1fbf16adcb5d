// raffletest: a Monte Carlo likelihood test of the fair raffle model on the
// data file raffledata.txt in the working directory. Without arguments it
// runs as it always has; the options (run/command_line.h) choose the seed,
// the replicates, the directory and extra reports.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "run/clock_seed.h"
#include "run/command_line.h"
#include "run/console.h"
#include "run/run_sequence.h"
#include "run/run_setup.h"
#include "run/version.h"

namespace {

// A refused command line or setup: nothing else is written.
constexpr int REFUSED_STATUS = 2;

int print(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    return std::fflush(stream) == 0 && !std::ferror(stream) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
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
    const raffle::RunSetup setup = raffle::prepare_run(command.settings, directory, started_at,
                                                       static_cast<int>(std::thread::hardware_concurrency()));
    if (!setup.request) {
        print(stderr, setup.message);
        return REFUSED_STATUS;
    }
    raffle::SystemConsole console(setup.request->json_to_standard_output);
    return raffle::run_program(*setup.request, console);
}
