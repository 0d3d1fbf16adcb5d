// The state of several downhill simplex searches side by side
// (estimate/simplex_search.h), one per lane of a vector (up to eight), laid
// out lane by lane, as the search's lane kernels (estimate/search_lanes_kernel.h)
// load and store it. Small whole numbers (a step, a vertex, the evaluations)
// are held as doubles, exactly. Only types and constants live here, so that
// the kernels of every instruction set can include it.
#pragma once

namespace raffle {

inline constexpr int MAX_SEARCH_LANES = 8;

// The step a lane's search is at: what its question is for.
enum class LaneStep { start_vertex = 0, reflection = 1, expansion = 2, contraction = 3, shrink = 4, finished = 5 };

struct SearchLanes {
    using Lanes = double[MAX_SEARCH_LANES];
    Lanes vertex_r[3], vertex_t[3];  // the simplex
    Lanes value[3];
    Lanes sum_r, sum_t;             // column sums
    Lanes step;                     // a LaneStep
    Lanes vertex;                   // start vertex asked for, or vertex being shrunk
    Lanes best, worst, next_worst;  // the last ranking
    Lanes saved;                    // the worst value before a contraction
    Lanes evaluations;              // after the start vertices
    Lanes stopped_by_limit;         // 1 where the limit ended the search
    Lanes question_r, question_t;   // the point whose value is asked for: a start
                                    // vertex, a trial point or a shrunk vertex
    Lanes log_reference;            // each lane's ln L_sat, for the stopping rule
};

}  // namespace raffle
