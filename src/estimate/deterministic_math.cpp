// The one dispatch point of the deviance sum: the kernel is chosen once, at
// the first call, from what the processor runs, and every later call goes
// straight to it. All kernels give the same bits, so the choice changes only
// the speed.
//
// The vector kernels are built with GCC or Clang for x86-64 and chosen where
// __builtin_cpu_supports reports their instruction sets (which includes the
// operating system's support for the wider registers): AVX-512 (F and DQ)
// first, then AVX2. With other compilers and on other processors only the
// scalar kernels are built and used, and so they are everywhere with
// RAFFLE_SCALAR_KERNEL_ONLY (the CMake option of that name).
#include "estimate/deterministic_math.h"

#include "estimate/deterministic_math_constants.h"
#include "estimate/search_lanes.h"

#if defined(RAFFLE_HAVE_AVX2_KERNEL) && !defined(RAFFLE_SCALAR_KERNEL_ONLY) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RAFFLE_DEVIANCE_SUM_AVX2 1
#else
#define RAFFLE_DEVIANCE_SUM_AVX2 0
#endif

#if defined(RAFFLE_HAVE_AVX512_KERNEL) && !defined(RAFFLE_SCALAR_KERNEL_ONLY) && defined(__x86_64__) && \
    (defined(__GNUC__) || defined(__clang__))
#define RAFFLE_DEVIANCE_SUM_AVX512 1
#else
#define RAFFLE_DEVIANCE_SUM_AVX512 0
#endif

namespace raffle {

namespace {

BinomialDevianceSum chosen_kernel() {
    static const BinomialDevianceSum kernel = [] {
        if (const BinomialDevianceSum avx512 = binomial_deviance_sum_avx512_kernel()) return avx512;
        if (const BinomialDevianceSum avx2 = binomial_deviance_sum_avx2_kernel()) return avx2;
        return &binomial_deviance_sum_scalar;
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

BinomialDevianceSum binomial_deviance_sum_avx512_kernel() {
#if RAFFLE_DEVIANCE_SUM_AVX512
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0;
    }();
    return runs ? &binomial_deviance_sum_avx512 : nullptr;
#else
    return nullptr;
#endif
}

int available_deviance_sum_kernels(DevianceSumKernel* kernels, int capacity) {
    const DevianceSumKernel candidates[] = {
        {"scalar", &binomial_deviance_sum_scalar},
        {"avx2", binomial_deviance_sum_avx2_kernel()},
        {"avx512", binomial_deviance_sum_avx512_kernel()},
    };
    int count = 0;
    for (const DevianceSumKernel& candidate : candidates) {
        if (candidate.sum != nullptr && count < capacity) kernels[count++] = candidate;
    }
    return count;
}

int available_side_by_side_kernels(SideBySideKernel* kernels, int capacity) {
    int count = 0;
    if (count < capacity) kernels[count++] = {"scalar", 1, &deviance_sums_side_by_side_scalar, &logs_of_normals_scalar,
                                            &take_answers_scalar, &answer_questions_scalar};
#if RAFFLE_DEVIANCE_SUM_AVX2
    if (binomial_deviance_sum_avx2_kernel() != nullptr && count < capacity)
        kernels[count++] = {"avx2", 4, &deviance_sums_side_by_side_avx2, &logs_of_normals_avx2, &take_answers_avx2,
                                &answer_questions_avx2};
#endif
#if RAFFLE_DEVIANCE_SUM_AVX512
    if (binomial_deviance_sum_avx512_kernel() != nullptr && count < capacity)
        kernels[count++] = {"avx512", 8, &deviance_sums_side_by_side_avx512, &logs_of_normals_avx512,
                                  &take_answers_avx512, &answer_questions_avx512};
#endif
    return count;
}

double binomial_deviance_sum(const DevianceRows& rows, double t, double log_r) {
    return chosen_kernel()(rows, t, log_r);
}

}  // namespace raffle
