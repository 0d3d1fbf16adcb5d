// The instruction sets the program has kernels for, and the one place that
// asks the processor which of them it runs: the deterministic functions'
// kernels (estimate/lane_kernels.h) and the count simulation's
// (simulate/count_simulation.h) are both chosen through it.
//
// The vector kernels are built where CMake can build them (GCC or Clang for
// x86-64, without RAFFLE_SCALAR_KERNEL_ONLY); it then defines
// RAFFLE_VECTOR_KERNELS for the whole library and its users, and that
// definition is the only test of it in the sources.
#pragma once

namespace raffle {

enum class InstructionSet { scalar, avx2, avx512 };

inline constexpr InstructionSet INSTRUCTION_SETS[] = {InstructionSet::scalar, InstructionSet::avx2,
                                                      InstructionSet::avx512};

#ifdef RAFFLE_VECTOR_KERNELS
inline constexpr bool VECTOR_KERNELS_BUILT = true;
#else
inline constexpr bool VECTOR_KERNELS_BUILT = false;
#endif

// Whether the set's kernels were built and this processor, with its operating
// system, runs them (AVX-512: F and DQ). The scalar set always; asked of the
// processor once.
bool processor_runs(InstructionSet set);

}  // namespace raffle
