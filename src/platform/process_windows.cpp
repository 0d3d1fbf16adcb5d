#include "platform/process.h"

namespace raffle {

// Windows has neither signal: a failed write is already an error return.
void prepare_process() {}

}  // namespace raffle
