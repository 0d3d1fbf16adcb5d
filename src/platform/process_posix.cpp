/*
 * With both signals ignored, the write itself fails, with EFBIG or EPIPE.
 */
#include <csignal>

#include "platform/process.h"

namespace raffle {

void prepare_process() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace raffle
