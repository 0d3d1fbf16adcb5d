// This processor's floating-point operations in core cycles: the latency of
// add, multiply, fused multiply-add and divide (one chain, each operation
// waiting for the one before) and their throughput (14 independent chains,
// enough to cover every latency measured here), on 512-bit (zmm) and 256-bit
// (ymm) registers, and the throughput of a 1:1 mix of multiplies and adds,
// the shape of the deviance kernel's work; the same mix with operands read
// from memory (the kernels' constants and spilled values), and pairs that
// show which units an operation shares (a maximum or a comparison and an
// addition, a blend and a multiply, a store and a multiply), and whether
// stores take the same two memory slots as the operands read from memory
// (two multiplies reading memory beside each store). Figures are
// cycles per operation of the core clock measured from dependent integer
// additions (core_clock.h), which also times a dependent integer multiply as
// a check.
//
// The operations are written in assembly, so each benchmark runs exactly the
// instruction it names, with the dependences it names; the compiler emits no
// vector instruction of its own here, so the file needs no instruction-set
// flags, and a benchmark whose instructions the processor lacks is skipped
// at run time. Accumulators stay normal numbers (no subnormal slows them).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core_clock.h"

namespace raffle::bench {
namespace {

void BM_CoreClock(benchmark::State& state) {
    double hz = 0.0;
    for (auto _ : state) hz = measure_core_clock_hz();
    if (hz <= 0.0) {
        state.SkipWithError("the addition chain is not written for this processor");
        return;
    }
    state.counters["GHz"] = hz * 1e-9;
    state.counters["imul_cycles"] = seconds_per_dependent_multiply() * hz;
}
BENCHMARK(BM_CoreClock)->Iterations(5)->Unit(benchmark::kMillisecond);

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)

constexpr std::uint64_t ROUNDS = 1000;
constexpr std::uint64_t OPERATIONS_PER_ROUND = 56;

// One benchmark's assembly: `rounds` rounds of 56 operations on registers
// 0-13 (the accumulators, starting at constants[0]), with constants[1] in
// register 14 and constants[2] in register 15.
using Kernel = void (*)(std::uint64_t rounds, const double* constants);

#define RAFFLE_ACCUMULATORS "0,1,2,3,4,5,6,7,8,9,10,11,12,13"
#define RAFFLE_LOAD(REG)                   \
    ".irp r," RAFFLE_ACCUMULATORS          \
    "\n\t"                                 \
    "vbroadcastsd (%[constants]), %%" REG  \
    "\\r\n\t"                              \
    ".endr\n\t"                            \
    "vbroadcastsd 8(%[constants]), %%" REG \
    "14\n\t"                               \
    "vbroadcastsd 16(%[constants]), %%" REG "15\n\t"
#define RAFFLE_CLOBBERS                                                                                        \
    "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", \
        "xmm13", "xmm14", "xmm15", "cc"
// Stores go to a line of their own.
alignas(64) double store_line[8];
#define RAFFLE_LOOP(REG, BODY)                                                           \
    asm volatile(RAFFLE_LOAD(REG) "1:\n\t" BODY "decq %[rounds]\n\tjnz 1b\n\tvzeroupper" \
                 : [rounds] "+r"(rounds)                                                 \
                 : [constants] "r"(constants), [stored] "r"(store_line)                  \
                 : RAFFLE_CLOBBERS, "memory")

// Each operation, on accumulator \r.
#define RAFFLE_ADD(REG) "vaddpd %%" REG "15, %%" REG "\\r, %%" REG "\\r\n\t"
#define RAFFLE_MUL(REG) "vmulpd %%" REG "15, %%" REG "\\r, %%" REG "\\r\n\t"
#define RAFFLE_FMA(REG) "vfmadd231pd %%" REG "15, %%" REG "14, %%" REG "\\r\n\t"
#define RAFFLE_DIV(REG) "vdivpd %%" REG "15, %%" REG "\\r, %%" REG "\\r\n\t"
#define RAFFLE_ADD14(REG) "vaddpd %%" REG "14, %%" REG "\\r, %%" REG "\\r\n\t"
// The same operations with the other operand read from memory (a line the
// first-level cache holds), as a constant or a spilled value is.
#define RAFFLE_MUL_MEMORY(REG) "vmulpd 128(%[constants]), %%" REG "\\r, %%" REG "\\r\n\t"
#define RAFFLE_ADD_MEMORY(REG) "vaddpd 64(%[constants]), %%" REG "\\r, %%" REG "\\r\n\t"

// Which units an operation shares: a maximum or a comparison beside an
// addition, a blend beside a multiply (two a cycle together where they share
// two units), and a store beside a multiply (the store's own rate bounds
// that pair). A comparison's all-ones result is a NaN, which no unit here
// takes longer over.
#define RAFFLE_MAX(REG) "vmaxpd %%" REG "14, %%" REG "\\r, %%" REG "\\r\n\t"
#define RAFFLE_BLEND(REG) "vblendvpd %%" REG "14, %%" REG "15, %%" REG "\\r, %%" REG "\\r\n\t"
#define RAFFLE_COMPARE(REG) "vcmpgepd %%" REG "14, %%" REG "\\r, %%" REG "\\r\n\t"
#define RAFFLE_STORE(REG) "vmovapd %%" REG "\\r, (%[stored])\n\t"

// 56 operations on accumulator 0, one after another.
#define RAFFLE_CHAIN(OPERATION) ".irp r,0\n\t.rept 56\n\t" OPERATION ".endr\n\t.endr\n\t"
// 56 operations, four on each accumulator, independent across accumulators.
#define RAFFLE_SPREAD(OPERATION) ".rept 4\n\t.irp r," RAFFLE_ACCUMULATORS "\n\t" OPERATION ".endr\n\t.endr\n\t"
// 28 multiplies by register 15 on accumulators 0-6 and 28 additions of
// register 14 to accumulators 7-13.
#define RAFFLE_MIX(REG) \
    ".rept 4\n\t.irp r,0,1,2,3,4,5,6\n\t" RAFFLE_MUL(REG) ".endr\n\t"                \
    ".irp r,7,8,9,10,11,12,13\n\t" RAFFLE_ADD14(REG) ".endr\n\t.endr\n\t"

// The mix with every operation's second operand from memory, and with only
// the multiplies' (one load for two operations).
#define RAFFLE_MEMORY_MIX(REG) \
    ".rept 4\n\t.irp r,0,1,2,3,4,5,6\n\t" RAFFLE_MUL_MEMORY(REG) ".endr\n\t"         \
    ".irp r,7,8,9,10,11,12,13\n\t" RAFFLE_ADD_MEMORY(REG) ".endr\n\t.endr\n\t"
#define RAFFLE_HALF_MEMORY_MIX(REG) \
    ".rept 4\n\t.irp r,0,1,2,3,4,5,6\n\t" RAFFLE_MUL_MEMORY(REG) ".endr\n\t"         \
    ".irp r,7,8,9,10,11,12,13\n\t" RAFFLE_ADD14(REG) ".endr\n\t.endr\n\t"

// 28 multiplies and 28 additions with an operand from memory, as in the
// memory mix, and 28 stores: 84 operations a round. Two memory operations a
// cycle in all give 2 operations a cycle; two reads and a store a cycle, 3.
#define RAFFLE_STORE_MEMORY_MIX(REG) \
    ".rept 4\n\t.irp r,0,1,2,3,4,5,6\n\t" RAFFLE_MUL_MEMORY(REG) ".endr\n\t"         \
    ".irp r,7,8,9,10,11,12,13\n\t" RAFFLE_ADD_MEMORY(REG) ".endr\n\t"                 \
    ".irp r,0,1,2,3,4,5,6\n\t" RAFFLE_STORE(REG) ".endr\n\t.endr\n\t"
constexpr std::uint64_t STORE_MEMORY_MIX_OPERATIONS = 84;

// 28 of one operation on accumulators 0-6, 28 of another on 7-13.
#define RAFFLE_PAIR(FIRST, SECOND)              \
    ".rept 4\n\t.irp r,0,1,2,3,4,5,6\n\t" FIRST \
    ".endr\n\t"                                 \
    ".irp r,7,8,9,10,11,12,13\n\t" SECOND ".endr\n\t.endr\n\t"

#define RAFFLE_KERNELS(NAME, REG)                                                                                 \
    void NAME##_add_chain(std::uint64_t rounds, const double* constants) {                                        \
        RAFFLE_LOOP(REG, RAFFLE_CHAIN(RAFFLE_ADD(REG)));                                                          \
    }                                                                                                             \
    void NAME##_mul_chain(std::uint64_t rounds, const double* constants) {                                        \
        RAFFLE_LOOP(REG, RAFFLE_CHAIN(RAFFLE_MUL(REG)));                                                          \
    }                                                                                                             \
    void NAME##_fma_chain(std::uint64_t rounds, const double* constants) {                                        \
        RAFFLE_LOOP(REG, RAFFLE_CHAIN(RAFFLE_FMA(REG)));                                                          \
    }                                                                                                             \
    void NAME##_div_chain(std::uint64_t rounds, const double* constants) {                                        \
        RAFFLE_LOOP(REG, RAFFLE_CHAIN(RAFFLE_DIV(REG)));                                                          \
    }                                                                                                             \
    void NAME##_add_spread(std::uint64_t rounds, const double* constants) {                                       \
        RAFFLE_LOOP(REG, RAFFLE_SPREAD(RAFFLE_ADD(REG)));                                                         \
    }                                                                                                             \
    void NAME##_mul_spread(std::uint64_t rounds, const double* constants) {                                       \
        RAFFLE_LOOP(REG, RAFFLE_SPREAD(RAFFLE_MUL(REG)));                                                         \
    }                                                                                                             \
    void NAME##_fma_spread(std::uint64_t rounds, const double* constants) {                                       \
        RAFFLE_LOOP(REG, RAFFLE_SPREAD(RAFFLE_FMA(REG)));                                                         \
    }                                                                                                             \
    void NAME##_div_spread(std::uint64_t rounds, const double* constants) {                                       \
        RAFFLE_LOOP(REG, RAFFLE_SPREAD(RAFFLE_DIV(REG)));                                                         \
    }                                                                                                             \
    void NAME##_mul_add_mix(std::uint64_t rounds, const double* constants) { RAFFLE_LOOP(REG, RAFFLE_MIX(REG)); } \
    void NAME##_memory_mix(std::uint64_t rounds, const double* constants) {                                       \
        RAFFLE_LOOP(REG, RAFFLE_MEMORY_MIX(REG));                                                                 \
    }                                                                                                             \
    void NAME##_half_memory_mix(std::uint64_t rounds, const double* constants) {                                  \
        RAFFLE_LOOP(REG, RAFFLE_HALF_MEMORY_MIX(REG));                                                            \
    }                                                                                                             \
    void NAME##_max_add_mix(std::uint64_t rounds, const double* constants) {                                      \
        RAFFLE_LOOP(REG, RAFFLE_PAIR(RAFFLE_MAX(REG), RAFFLE_ADD14(REG)));                                        \
    }                                                                                                             \
    void NAME##_store_mul_mix(std::uint64_t rounds, const double* constants) {                                    \
        RAFFLE_LOOP(REG, RAFFLE_PAIR(RAFFLE_STORE(REG), RAFFLE_MUL(REG)));                                        \
    }                                                                                                             \
    void NAME##_store_memory_mix(std::uint64_t rounds, const double* constants) {                                 \
        RAFFLE_LOOP(REG, RAFFLE_STORE_MEMORY_MIX(REG));                                                           \
    }

RAFFLE_KERNELS(zmm, "zmm")
RAFFLE_KERNELS(ymm, "ymm")
// AVX2's blend by a vector mask and comparison into one (AVX-512 blends by
// a mask register and compares into one instead).
void ymm_blend_mul_mix(std::uint64_t rounds, const double* constants) {
    RAFFLE_LOOP("ymm", RAFFLE_PAIR(RAFFLE_BLEND("ymm"), RAFFLE_MUL("ymm")));
}
void ymm_compare_add_mix(std::uint64_t rounds, const double* constants) {
    RAFFLE_LOOP("ymm", RAFFLE_PAIR(RAFFLE_COMPARE("ymm"), RAFFLE_ADD14("ymm")));
}

// Accumulators start at 1 and stay near it: adds of 2^-20, multiplies by
// 1 - 2^-40, fused adds of 1 x 2^-20, divisions by 1 + 2^-40.
constexpr double ADDS[3] = {1.0, 0x1p-20, 0x1p-20};
constexpr double MULTIPLIES[3] = {1.0, 0x1p-20, 1.0 - 0x1p-40};
constexpr double FUSED[3] = {1.0, 1.0, 0x1p-20};
constexpr double DIVISIONS[3] = {1.0, 0x1p-20, 1.0 + 0x1p-40};
// As MULTIPLIES, with the added value at [8, 16) and the factor at [16, 24)
// for the memory operands.
constexpr double FACTOR = 1.0 - 0x1p-40;
alignas(64) constexpr double MEMORY_OPERANDS[24] = {
    1.0,     0x1p-20, FACTOR,  0.0,     0.0,     0.0,     0.0,     0.0,      //
    0x1p-20, 0x1p-20, 0x1p-20, 0x1p-20, 0x1p-20, 0x1p-20, 0x1p-20, 0x1p-20,  //
    FACTOR,  FACTOR,  FACTOR,  FACTOR,  FACTOR,  FACTOR,  FACTOR,  FACTOR};

enum class Needs { avx2, avx2_fma, avx512 };

bool supported(Needs needs) {
    __builtin_cpu_init();
    switch (needs) {
        case Needs::avx2: return __builtin_cpu_supports("avx2") != 0;
        case Needs::avx2_fma: return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
        case Needs::avx512: return __builtin_cpu_supports("avx512f") != 0;
    }
    return false;
}

void run(benchmark::State& state, Kernel kernel, const double* constants, Needs needs,
         std::uint64_t operations_per_round = OPERATIONS_PER_ROUND) {
    if (!supported(needs)) {
        state.SkipWithError("this processor lacks these instructions");
        return;
    }
    const double hz = core_clock_hz();
    for (auto _ : state) kernel(ROUNDS, constants);
    const double operations =
        static_cast<double>(state.iterations()) * static_cast<double>(ROUNDS * operations_per_round);
    // Rates are per second of CPU time; over the core clock, per cycle.
    state.counters["ops_per_cycle"] = benchmark::Counter(operations / hz, benchmark::Counter::kIsRate);
    state.counters["cycles_per_op"] =
        benchmark::Counter(operations / hz, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

#define RAFFLE_REGISTER(NAME, REG, NEEDS, NEEDS_FMA)                                                           \
    BENCHMARK_CAPTURE(run, NAME##_add_latency, REG##_add_chain, ADDS, NEEDS);                                  \
    BENCHMARK_CAPTURE(run, NAME##_mul_latency, REG##_mul_chain, MULTIPLIES, NEEDS);                            \
    BENCHMARK_CAPTURE(run, NAME##_fma_latency, REG##_fma_chain, FUSED, NEEDS_FMA);                             \
    BENCHMARK_CAPTURE(run, NAME##_div_latency, REG##_div_chain, DIVISIONS, NEEDS);                             \
    BENCHMARK_CAPTURE(run, NAME##_add_throughput, REG##_add_spread, ADDS, NEEDS);                              \
    BENCHMARK_CAPTURE(run, NAME##_mul_throughput, REG##_mul_spread, MULTIPLIES, NEEDS);                        \
    BENCHMARK_CAPTURE(run, NAME##_fma_throughput, REG##_fma_spread, FUSED, NEEDS_FMA);                         \
    BENCHMARK_CAPTURE(run, NAME##_div_throughput, REG##_div_spread, DIVISIONS, NEEDS);                         \
    BENCHMARK_CAPTURE(run, NAME##_mul_add_mix_throughput, REG##_mul_add_mix, MULTIPLIES, NEEDS);               \
    BENCHMARK_CAPTURE(run, NAME##_memory_mix_throughput, REG##_memory_mix, MEMORY_OPERANDS, NEEDS);            \
    BENCHMARK_CAPTURE(run, NAME##_half_memory_mix_throughput, REG##_half_memory_mix, MEMORY_OPERANDS, NEEDS);  \
    BENCHMARK_CAPTURE(run, NAME##_max_add_mix_throughput, REG##_max_add_mix, ADDS, NEEDS);                     \
    BENCHMARK_CAPTURE(run, NAME##_store_mul_mix_throughput, REG##_store_mul_mix, MULTIPLIES, NEEDS);           \
    BENCHMARK_CAPTURE(run, NAME##_store_memory_mix_throughput, REG##_store_memory_mix, MEMORY_OPERANDS, NEEDS, \
                      STORE_MEMORY_MIX_OPERATIONS)

RAFFLE_REGISTER(zmm, zmm, Needs::avx512, Needs::avx512);
RAFFLE_REGISTER(ymm, ymm, Needs::avx2, Needs::avx2_fma);
BENCHMARK_CAPTURE(run, ymm_blend_mul_mix_throughput, ymm_blend_mul_mix, MULTIPLIES, Needs::avx2);
BENCHMARK_CAPTURE(run, ymm_compare_add_mix_throughput, ymm_compare_add_mix, ADDS, Needs::avx2);

#endif

}  // namespace
}  // namespace raffle::bench
