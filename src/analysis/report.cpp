#include "analysis/report.h"

namespace raffle {

ReportOutcome report_results(const RaffleData&, const CountArray&, const CountArray&,
                             const ReferenceSamples&, const std::filesystem::path&, Console&) {
    return {true, {}};
}

}  // namespace raffle
