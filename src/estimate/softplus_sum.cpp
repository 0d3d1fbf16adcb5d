// The one dispatch point of the binomial deviance sum: the kernel is chosen
// once, at the first call, from what the processor runs, and every later call
// goes straight to it. All kernels give the same bits, so the choice changes
// only the speed.
//
// The AVX2 kernel is built with GCC or Clang for x86-64 and chosen where
// __builtin_cpu_supports reports AVX2 (which includes the operating system's
// support for the 256-bit registers). With other compilers (MSVC, whose
// __cpuid could serve the same purpose) and on other processors only the
// plain path is built and used, for now.
#include "estimate/softplus_sum.h"

#include "estimate/softplus_sum_internal.h"

#if defined(RAFFLE_HAVE_AVX2_KERNEL) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RAFFLE_SOFTPLUS_SUM_AVX2 1
#else
#define RAFFLE_SOFTPLUS_SUM_AVX2 0
#endif

namespace raffle {

namespace {

BinomialDevianceSum chosen_kernel() {
    static const BinomialDevianceSum kernel = [] {
        const BinomialDevianceSum avx2 = binomial_deviance_sum_avx2_kernel();
        return avx2 != nullptr ? avx2 : &binomial_deviance_sum_plain;
    }();
    return kernel;
}

}  // namespace

BinomialDevianceSum binomial_deviance_sum_avx2_kernel() {
#if RAFFLE_SOFTPLUS_SUM_AVX2
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return runs ? &binomial_deviance_sum_avx2 : nullptr;
#else
    return nullptr;
#endif
}

double binomial_deviance_sum(const DevianceRows& rows, double t, double log_r) {
    return chosen_kernel()(rows, t, log_r);
}

}  // namespace raffle
