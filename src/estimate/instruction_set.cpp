/*
 * Asks the processor once which vector instruction sets it runs and answers each later query from
 * that stored result; without RAFFLE_VECTOR_KERNELS both vector sets stay refused.
 */
#include "estimate/instruction_set.h"

namespace raffle {

namespace {

struct VectorSupport {
    bool avx2 = false;
    bool avx512 = false;
};

// __builtin_cpu_supports includes the operating system's support for the
// wider registers.
VectorSupport vector_support() {
    VectorSupport support;
#ifdef RAFFLE_VECTOR_KERNELS
    __builtin_cpu_init();
    support.avx2 = __builtin_cpu_supports("avx2") != 0;
    support.avx512 = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0;
#endif
    return support;
}

}  // namespace

bool processor_runs(InstructionSet set) {
    // Initialised on the first call, once even when several threads arrive together, and only read
    // after that.
    static const VectorSupport support = vector_support();
    switch (set) {
        case InstructionSet::scalar: return true;
        case InstructionSet::avx2: return support.avx2;
        case InstructionSet::avx512: return support.avx512;
    }
    return false;
}

}  // namespace raffle
