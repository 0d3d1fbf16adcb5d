/*
 * Moves a search between its Simplex form and one column of the lane arrays: one function writes
 * the start state into column j, one tests for the end, and one reads the vertices and values
 * back.
 */
#include "estimate/simplex_search.h"

#include <cstddef>

namespace raffle {

void start_search_lane(SearchLanes& lanes, int lane, double log_reference) {
    Simplex start;
    initial_simplex(start);
    const auto j = static_cast<std::size_t>(lane);
    for (std::size_t i = 0; i < 3; ++i) {
        lanes.vertex_r[i][j] = start.vertices[i][0];
        lanes.vertex_t[i][j] = start.vertices[i][1];
        lanes.value[i][j] = 0.0;
    }
    lanes.sum_r[j] = lanes.sum_t[j] = 0.0;
    // Step start_vertex, vertex 0 and the question (1, 1) set below belong together: the first
    // answer taken is the value of vertex 0.
    lanes.step[j] = static_cast<double>(LaneStep::start_vertex);
    lanes.vertex[j] = 0.0;
    lanes.best[j] = lanes.worst[j] = lanes.next_worst[j] = 0.0;
    lanes.saved[j] = 0.0;
    lanes.evaluations[j] = 0.0;
    lanes.stopped_by_limit[j] = 0.0;
    lanes.question_r[j] = start.vertices[0][0];
    lanes.question_t[j] = start.vertices[0][1];
    lanes.log_reference[j] = log_reference;
}

bool search_lane_finished(const SearchLanes& lanes, int lane) {
    // Exact comparison works because steps are small whole numbers, which a double holds without
    // rounding.
    return lanes.step[static_cast<std::size_t>(lane)] == static_cast<double>(LaneStep::finished);
}

Simplex search_lane_simplex(const SearchLanes& lanes, int lane) {
    const auto j = static_cast<std::size_t>(lane);
    Simplex simplex;
    for (std::size_t i = 0; i < 3; ++i) {
        simplex.vertices[i][0] = lanes.vertex_r[i][j];
        simplex.vertices[i][1] = lanes.vertex_t[i][j];
        simplex.values[i] = lanes.value[i][j];
    }
    simplex.evaluations = static_cast<long>(lanes.evaluations[j]);
    simplex.stopped_by_limit = lanes.stopped_by_limit[j] != 0.0;
    return simplex;
}

}  // namespace raffle
