// The observed test and its report: the three tail probabilities of the
// observed estimates against the sorted reference samples, and the results on
// the console and in results.txt.
#pragma once

#include <filesystem>
#include <string>

#include "analysis/reference_samples.h"
#include "data/raffle_data.h"
#include "run/console.h"

namespace raffle {

inline constexpr const char* RESULTS_FILE_NAME = "results.txt";

struct ReportOutcome {
    bool results_written = false;
    std::string message;  // when not written: names the file and the reason
};

// The report for given observed estimates: the three tests, the console
// text and the results file.
ReportOutcome report_estimates(const RaffleData& data, double r_hat, double t_hat,
                               const ReferenceSamples& samples,
                               const std::filesystem::path& directory, Console& console);

}  // namespace raffle
