// The one dispatch point of the deterministic functions' kernels: each
// instruction set's table is taken once, where the processor runs it
// (estimate/instruction_set.h), and the deviance sum of one fit goes straight
// to the widest table's. All tables give the same bits, so the choice changes
// only the speed.
#include "estimate/deterministic_math.h"

#include "estimate/lane_kernels.h"

namespace raffle {

const LaneKernels* lane_kernels_for(InstructionSet set) {
    if (!processor_runs(set)) return nullptr;
    switch (set) {
        case InstructionSet::scalar: {
            static const LaneKernels scalar = scalar_lane_kernels();
            return &scalar;
        }
        case InstructionSet::avx2:
            if constexpr (VECTOR_KERNELS_BUILT) {
                static const LaneKernels avx2 = avx2_lane_kernels();
                return &avx2;
            }
            break;
        case InstructionSet::avx512:
            if constexpr (VECTOR_KERNELS_BUILT) {
                static const LaneKernels avx512 = avx512_lane_kernels();
                return &avx512;
            }
            break;
    }
    return nullptr;
}

const LaneKernels& chosen_lane_kernels() {
    static const LaneKernels* const chosen = [] {
        const LaneKernels* widest = nullptr;
        for (const InstructionSet set : INSTRUCTION_SETS)
            if (const LaneKernels* kernels = lane_kernels_for(set)) widest = kernels;
        return widest;
    }();
    return *chosen;
}

double binomial_deviance_sum(const DevianceRows& rows, double t, double log_r) {
    static const auto sum = chosen_lane_kernels().deviance_sum;
    return sum(rows, t, log_r);
}

}  // namespace raffle
