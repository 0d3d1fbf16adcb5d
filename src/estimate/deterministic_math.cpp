// The one dispatch point of the deviance sum: the kernel is chosen once, at
// the first call, from what the processor runs, and every later call goes
// straight to it. All kernels give the same bits, so the choice changes only
// the speed.
//
// The AVX2 kernel is built with GCC or Clang for x86-64 and chosen where
// __builtin_cpu_supports reports AVX2 (which includes the operating system's
// support for the 256-bit registers). With other compilers and on other
// processors only the scalar sum is built and used, and so it is everywhere
// with RAFFLE_SCALAR_KERNEL_ONLY (the CMake option of that name).
#include "estimate/deterministic_math.h"

#include "estimate/deterministic_math_constants.h"

#if defined(RAFFLE_HAVE_AVX2_KERNEL) && !defined(RAFFLE_SCALAR_KERNEL_ONLY) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RAFFLE_DEVIANCE_SUM_AVX2 1
#else
#define RAFFLE_DEVIANCE_SUM_AVX2 0
#endif

namespace raffle {

namespace {

BinomialDevianceSum chosen_kernel() {
    static const BinomialDevianceSum kernel = [] {
        const BinomialDevianceSum avx2 = binomial_deviance_sum_avx2_kernel();
        return avx2 != nullptr ? avx2 : &binomial_deviance_sum_scalar;
    }();
    return kernel;
}

}  // namespace

BinomialDevianceSum binomial_deviance_sum_avx2_kernel() {
#if RAFFLE_DEVIANCE_SUM_AVX2
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return runs ? &binomial_deviance_sum_avx2 : nullptr;
#else
    return nullptr;
#endif
}

int available_deviance_sum_kernels(DevianceSumKernel* kernels, int capacity) {
    const DevianceSumKernel candidates[] = {
        {"scalar", &binomial_deviance_sum_scalar},
        {"avx2", binomial_deviance_sum_avx2_kernel()},
    };
    int count = 0;
    for (const DevianceSumKernel& candidate : candidates) {
        if (candidate.sum != nullptr && count < capacity) kernels[count++] = candidate;
    }
    return count;
}

double binomial_deviance_sum(const DevianceRows& rows, double t, double log_r) {
    return chosen_kernel()(rows, t, log_r);
}

}  // namespace raffle
