// The core clock from a chain of dependent integer additions (core_clock.h).
// The chain is written in assembly, so that the compiler can neither fold it
// into one addition nor overlap its steps.
#include "core_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>

namespace raffle::bench {
namespace {

// This thread's CPU time in seconds: time the thread was switched out for
// another process (the machine is shared) does not count.
double cpu_seconds() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
#else
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

constexpr std::uint64_t CHAIN_PER_ROUND = 1000;

// `rounds` times CHAIN_PER_ROUND dependent additions; false where the chain
// is not written for this processor.
bool run_addition_chain(std::uint64_t rounds) {
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    std::uint64_t value = 0;
    asm volatile(
        "1:\n\t"
        ".rept 1000\n\t"
        "addq $1, %[value]\n\t"
        ".endr\n\t"
        "decq %[rounds]\n\t"
        "jnz 1b"
        : [value] "+r"(value), [rounds] "+r"(rounds)
        :
        : "cc");
    return true;
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__aarch64__)
    std::uint64_t value = 0;
    asm volatile(
        "1:\n\t"
        ".rept 1000\n\t"
        "add %[value], %[value], #1\n\t"
        ".endr\n\t"
        "subs %[rounds], %[rounds], #1\n\t"
        "b.ne 1b"
        : [value] "+r"(value), [rounds] "+r"(rounds)
        :
        : "cc");
    return true;
#else
    (void)rounds;
    return false;
#endif
}

bool run_multiply_chain(std::uint64_t rounds) {
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    std::uint64_t value = 3;
    asm volatile(
        "1:\n\t"
        ".rept 1000\n\t"
        "imulq %[value], %[value]\n\t"
        ".endr\n\t"
        "decq %[rounds]\n\t"
        "jnz 1b"
        : [value] "+r"(value), [rounds] "+r"(rounds)
        :
        : "cc");
    return true;
#else
    (void)rounds;
    return false;
#endif
}

// Operations per second of CPU time of a chain, the best of five runs of
// about 20 ms each.
template <class Chain>
double best_rate(Chain chain) {
    constexpr std::uint64_t ROUNDS = 20000;
    double best = 0.0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const double start = cpu_seconds();
        if (!chain(ROUNDS)) return 0.0;
        const double seconds = cpu_seconds() - start;
        if (seconds > 0.0) best = std::max(best, static_cast<double>(ROUNDS * CHAIN_PER_ROUND) / seconds);
    }
    return best;
}

}  // namespace

double measure_core_clock_hz() { return best_rate(run_addition_chain); }

double core_clock_hz() {
    static const double hz = measure_core_clock_hz();
    return hz;
}

double seconds_per_dependent_multiply() {
    const double rate = best_rate(run_multiply_chain);
    return rate > 0.0 ? 1.0 / rate : 0.0;
}

}  // namespace raffle::bench
