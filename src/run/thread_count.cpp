/*
 * Settles a thread count and later explains it: an absent limit marks a count that was given, and
 * both later functions branch on that.
 */
#include "run/thread_count.h"

#include <algorithm>

namespace raffle {

ThreadCount thread_count(int given, ProcessorCount processors) {
    if (given > 0) return {given, std::nullopt};
    return {std::max(1, processors.count), processors.limit};
}

int threads_for_other_ranks(ThreadCount asked) { return asked.limit ? 0 : asked.threads; }

std::string_view threads_reason(ThreadCount asked, int threads_ran, bool drawn_on_another_rank) {
    // Tested first, since that rank's own processors may simply be fewer than asked.
    if (drawn_on_another_rank && asked.limit) return "other_rank";
    if (threads_ran < asked.threads) return "blocks";
    return asked.limit ? processor_limit_name(*asked.limit) : "asked_for";
}

}  // namespace raffle
