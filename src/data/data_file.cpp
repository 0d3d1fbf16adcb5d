/*
 * Answers every load with the same refusal, leaving its arguments untouched.
 */
#include "data/data_file.h"

namespace raffle {

LoadOutcome load_data_set(const std::filesystem::path&, RaffleData&, CountArray&, CountArray&) {
    return {false, "Cannot open raffledata.txt\n"};
}

}  // namespace raffle
