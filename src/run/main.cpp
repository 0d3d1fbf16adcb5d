// raffletest: a Monte Carlo likelihood test of the fair raffle model on the
// data file raffledata.txt in the working directory. Takes no arguments.
#include <csignal>
#include <filesystem>
#include <system_error>

#include "run/console.h"
#include "run/run_sequence.h"
#include "simulate/random_source.h"

int main() {
#ifdef SIGXFSZ
    // A file-size limit turns into a failed write that the program reports,
    // instead of ending the process in the middle of a file.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
    // Likewise a reader of standard output that goes away: the run still
    // writes results.txt and ends with status 1 instead of dying silently.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::error_code error;
    std::filesystem::path directory = std::filesystem::current_path(error);
    if (error) directory = ".";
    raffle::SystemConsole console;
    const std::uint32_t seed = raffle::clock_seed();
    return raffle::run_program(seed, directory, console);
}
