// The simplex of the downhill simplex search over the plane of (r, t)
// (estimate/search_lanes.h): three vertices with their objective values, and
// the search's fixed start vertices.
#pragma once

#include "estimate/simplex_constants.h"

namespace raffle {

struct Simplex {
    double vertices[SIMPLEX_VERTICES][SIMPLEX_DIMENSION] = {};  // (r, t) of each vertex
    double values[SIMPLEX_VERTICES] = {};                       // objective at each vertex
    long evaluations = 0;                                       // objective evaluations made by the last search
    bool stopped_by_limit = false;                              // the last search ended at MAX_SEARCH_EVALUATIONS
};

// The three start vertices, in this order: (1, 1), (0.01, 100), (100, 0.01).
// The values are left as they are.
inline void initial_simplex(Simplex& simplex) {
    simplex.vertices[0][0] = 1.0;
    simplex.vertices[0][1] = 1.0;
    simplex.vertices[1][0] = 0.01;
    simplex.vertices[1][1] = 100.0;
    simplex.vertices[2][0] = 100.0;
    simplex.vertices[2][1] = 0.01;
}

}  // namespace raffle
