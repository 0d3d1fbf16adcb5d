// raffletest: a Monte Carlo likelihood test of the fair raffle model on the
// data file raffledata.txt in the working directory. Takes no arguments.
#include <filesystem>
#include <system_error>

#include "platform/process.h"
#include "run/clock_seed.h"
#include "run/console.h"
#include "run/run_sequence.h"

int main() {
    raffle::prepare_process();
    std::error_code error;
    std::filesystem::path directory = std::filesystem::current_path(error);
    if (error) directory = ".";
    raffle::SystemConsole console;
    return raffle::run_program(raffle::clock_seed(), directory, console);
}
