// The kernels of one instruction set, as one table: the deviance sum of one
// fit and the searches side by side, all made by one template from the set's
// lane type (estimate/lane_kernels_table.h) in the set's own file; and the
// program's choice among them, the widest the processor runs. All tables give
// the same bits, so the choice changes only the speed.
#pragma once

#include "estimate/instruction_set.h"

namespace raffle {

struct DevianceRows;
struct SideBySideRows;
struct SearchLanes;
struct NewtonRows;
struct NewtonLaneSums;

// Two groups of searches over the same rows, whose questions are answered
// together: group g's rows, lanes, asking lanes and answers; the lanes left
// to the caller are written to left[g].
struct PairedQuestions {
    const SideBySideRows* rows[2];
    const SearchLanes* lanes[2];
    unsigned asking[2];
    double* answers[2];
    unsigned* left;
};

// The signature of one fit's deviance sum.
using BinomialDevianceSum = double (*)(const DevianceRows& rows, double t, double log_r);

struct LaneKernels {
    const char* name;
    int width;  // doubles in one vector: the fits side by side
    // One fit's deviance sum (estimate/deterministic_math.h), rows across the lanes.
    BinomialDevianceSum deviance_sum;
    // The values of the asking lanes' questions that come straight from the
    // deviance sums; returns the asking lanes left to the caller.
    unsigned (*answer_questions)(const SideBySideRows& rows, const SearchLanes& lanes, unsigned asking,
                                 bool no_zero_rows, double* answers);
    // The same for two groups at once, each group's values and lanes left
    // those it would get alone.
    void (*answer_paired_questions)(const PairedQuestions& paired, bool no_zero_rows);
    // Every asking lane's answer taken, its search run on to its next question;
    // returns the asking lanes whose search has finished instead.
    unsigned (*take_answers)(SearchLanes& lanes, const double* values, unsigned asking);
    // Only for tests and benchmarks: the deviance sums of `width` fits, the
    // same of two groups at once, and ln x of `width` normal positive values.
    void (*deviance_sums)(const SideBySideRows& rows, const double* t, const double* log_r, double* sums);
    void (*deviance_sums_paired)(const SideBySideRows& a, const double* t_a, const double* log_r_a,
                                 const SideBySideRows& b, const double* t_b, const double* log_r_b, double* sums_a,
                                 double* sums_b);
    void (*logs_of_normals)(const double* x, double* log_x);
    // One pass of `width` Newton fits side by side (estimate/newton_sums.h):
    // lane j's sums at (t[j], log_r[j]).
    void (*newton_sums)(const NewtonRows& rows, const double* t, const double* log_r, NewtonLaneSums& sums);
};

// The set's table when it was built and this processor runs it, else null.
const LaneKernels* lane_kernels_for(InstructionSet set);

// The widest table this processor runs, chosen once.
const LaneKernels& chosen_lane_kernels();

// Each set's table, from its own file; a vector set's may be called only
// where the processor runs it.
LaneKernels scalar_lane_kernels();
LaneKernels avx2_lane_kernels();
LaneKernels avx512_lane_kernels();

}  // namespace raffle
