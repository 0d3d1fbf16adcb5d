// Every kernel table the program has and this processor runs, scalar first,
// for tests that hold each to the scalar one bit for bit and for benchmarks
// that time each.
#pragma once

#include <string>
#include <vector>

#include "estimate/lane_kernels.h"
#include "simulate/count_simulation_kernels.h"

namespace raffle::testing {

inline std::vector<LaneKernels> runnable_lane_kernels() {
    std::vector<LaneKernels> tables;
    for (const InstructionSet set : INSTRUCTION_SETS)
        if (const LaneKernels* kernels = lane_kernels_for(set)) tables.push_back(*kernels);
    return tables;
}

inline std::vector<CountSimulationKernel> runnable_count_simulations() {
    std::vector<CountSimulationKernel> kernels;
    for (const InstructionSet set : INSTRUCTION_SETS)
        if (const CountSimulationKernel* kernel = count_simulation_for(set)) kernels.push_back(*kernel);
    return kernels;
}

// The table of the named set, or null where this processor lacks it.
inline const LaneKernels* lane_kernels_named(const std::string& name) {
    for (const InstructionSet set : INSTRUCTION_SETS) {
        const LaneKernels* kernels = lane_kernels_for(set);
        if (kernels != nullptr && name == kernels->name) return kernels;
    }
    return nullptr;
}

}  // namespace raffle::testing
