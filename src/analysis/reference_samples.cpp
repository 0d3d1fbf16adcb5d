#include "analysis/reference_samples.h"

namespace raffle {

void build_reference_samples(const RaffleData&, const CountArray&, CountArray&, RandomSource&,
                             ReferenceSamples&, Console&) {}

}  // namespace raffle
