// The program's command line, in the usual GNU form: long options with their
// value after "=" or as the next argument, "-C DIR" (or "-CDIR"), "--" ending
// the options; every other argument names a data file ("-": standard input). Read by a pure function that returns
// the settings, or the one-line message for a refused command line.
//
//     --seed N            the random seed, 0 to 4294967295 (default: the clock's seconds)
//     --replicates N      1 to 2147483647 (default 100000)
//     --threads N         1 to 4096 (default: one per processor)
//     --generator NAME    classic or precise (default: classic where it is sound)
//     --fit METHOD        simplex or newton (default simplex)
//     --no-wait           no key wait at the end: status 0 after a complete run
//     -C, --directory DIR run in DIR as if started there
//     --json FILE         the run as a JSON document ("-": standard output);
//                         with several data sets, JSON Lines
//     --samples FILE      the sorted reference samples as CSV
//     --plot FILE         the reference distributions as an SVG picture
//                         (with several data sets, FILE holds "{name}")
//     --summary           a readable summary on the console after the results
//     --free-r-test       a third set of replicates, under (r~, 0), for the test
//                         of t = 0 with r left free
//     --power R1,T1       the power of each test at the alternative (may repeat)
//     --power-replicates K data sets under each alternative (default 10000)
//     --alpha A           the level of the power's rejections (default 0.05)
//     --power-curve T=LO:HI:STEPS  (or R=) the power over a grid of alternatives
//     --power-csv FILE    every alternative's power as CSV
//     --power-plot FILE   the power curve as an SVG picture
//     --trials-for-power P  the trials factor for power P at the one alternative
//     --power-test NAME   the test of --trials-for-power (default t)
//     --table FILE        with data files: one CSV row per data set ("-": standard output)
//     --output-dir DIR    with data files: each data set's echo and results there
//     --columns X,Y,A,B   with data files: the table's columns of x, y, a, b
//     --null R0,T0        with data files: the null hypothesis (default: a
//                         table's (1, 1), a native file's header's)
//     --by NAME           with data files: a table split into one data set
//                         per value of its column NAME
//     -h, --help, --version
//
// Counts (--replicates, --threads) may be written in decimal or exponent
// form (1e5, 2.5e4) when they are whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/delimited_reader.h"
#include "estimate/count_set_fitter.h"
#include "inference/power_analysis.h"
#include "replicate/replicate_count.h"
#include "simulate/generator_kind.h"

namespace raffle {

inline constexpr const char* PROGRAM_NAME = "raffletest";
inline constexpr int MAX_THREADS = 4096;

// What the command line asks for; unset options keep the program's defaults.
struct RunSettings {
    std::optional<std::uint32_t> seed;  // none: the clock's
    int replicates = REPLICATES;
    int threads = 0;                         // 0: one per processor
    std::optional<GeneratorKind> generator;  // none: the default rule
    FitMethod fit = FitMethod::side_by_side_simplex;
    bool wait_for_key = true;
    std::optional<std::string> directory;
    std::optional<std::string> json;  // "-": standard output
    std::optional<std::string> samples;
    std::optional<std::string> plot;
    bool summary = false;
    bool free_r_test = false;
    PowerRequest power;  // --power, --power-replicates, --alpha, --power-curve
    std::optional<std::string> power_csv;
    std::optional<std::string> power_plot;
    std::optional<double> trials_for_power;  // the target power
    std::string power_test = "t";
    std::vector<std::string> data_files;  // as given, in order
    std::optional<std::string> table;     // "-": standard output
    std::optional<std::string> output_directory;
    DataReading reading;  // how the data files are read: --columns, --null, --by
};

enum class CommandAction { run, help, version, refuse };

struct CommandLine {
    CommandAction action = CommandAction::run;
    RunSettings settings;
    std::string message;  // refuse: one line, with its line end
};

// The arguments after the program's name.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

// What --help and --version print, each ending with a line end.
std::string help_text();
std::string version_text(std::string_view version);

}  // namespace raffle
