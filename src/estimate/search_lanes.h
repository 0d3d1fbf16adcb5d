// The state of several simplex searches side by side, one per lane of a
// vector, laid out lane by lane (up to eight): the same search as
// SimplexSearch (estimate/simplex.h), each lane asking for one value at a
// time, but every lane's answer taken in one pass of vector operations, with
// no branch on any lane's state (estimate/search_lanes_kernel.h). Small
// whole numbers (a step, a vertex, the evaluations) are held as doubles,
// exactly.
#pragma once

namespace raffle {

inline constexpr int MAX_SEARCH_LANES = 8;

// The step a lane's search is at: what its question is for.
enum class LaneStep { start_vertex = 0, reflection = 1, expansion = 2, contraction = 3, shrink = 4, finished = 5 };

struct SearchLanes {
    using Lanes = double[MAX_SEARCH_LANES];
    Lanes vertex_r[3], vertex_t[3];  // the simplex
    Lanes value[3];
    Lanes sum_r, sum_t;                    // column sums
    Lanes step;                            // a LaneStep
    Lanes vertex;                          // start vertex asked for, or vertex being shrunk
    Lanes best, worst, next_worst;         // the last ranking
    Lanes trial_r, trial_t;                // the trial point asked for
    Lanes saved;                           // the worst value before a contraction
    Lanes evaluations;                     // after the start vertices
    Lanes stopped_by_limit;                // 1 where the limit ended the search
    Lanes question_r, question_t;          // the point whose value is asked for
    Lanes log_reference;                   // each lane's ln L_sat, for the stopping rule
};

// Starts lane `lane` afresh, at the start vertices; its first question is
// vertex 0's value.
void start_search_lane(SearchLanes& lanes, int lane, double log_reference);

// The answers to every asking lane's question (lanes whose bit is set in
// `asking`), each run on to its next question or its end: per instruction
// set, over `width` lanes.
using TakeAnswers = void (*)(SearchLanes& lanes, const double* values, unsigned asking);
void take_answers_scalar(SearchLanes& lanes, const double* values, unsigned asking);
void take_answers_avx2(SearchLanes& lanes, const double* values, unsigned asking);
void take_answers_avx512(SearchLanes& lanes, const double* values, unsigned asking);
}  // namespace raffle
