// The count simulation's kernels (simulate/count_simulation.h), one per
// instruction set: their signature, each set's kernel, made in the set's own
// file from the one body (simulate/count_simulation_kernel.h) over the set's
// lane type, and the table of those built and run here. Every kernel takes
// the same draws and gives the same counts, so the choice changes only the
// speed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "estimate/instruction_set.h"

namespace raffle {

// One instruction set's kernel: draws
// the counts from the state before the first draw and returns the number of
// draws taken.
using CountSimulation = std::uint64_t (*)(const std::int32_t* totals, const std::int32_t* thresholds, std::size_t rows,
                                          std::uint32_t state, std::int32_t* counts);
struct CountSimulationKernel {
    const char* name;
    CountSimulation simulate;
};
// The set's kernel when it was built and this processor runs it, else null.
const CountSimulationKernel* count_simulation_for(InstructionSet set);

// Each set's kernel, from its own file; a vector set's may be called only
// where the processor runs it.
CountSimulationKernel scalar_count_simulation();
CountSimulationKernel avx2_count_simulation();
CountSimulationKernel avx512_count_simulation();

}  // namespace raffle
