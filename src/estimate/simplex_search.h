// Downhill simplex search (Nelder and Mead) over the plane of (r, t), on
// minus a log-likelihood ratio that the caller supplies: the program's one
// search, written for several searches side by side, one per lane of a
// vector (estimate/search_lanes.h), and run alone in a single lane.
//
// The simplex has d + 1 = 3 vertices with their objective values. Each
// iteration ranks the vertices into best, worst and next-worst, stops when
// the stopping rule holds (estimate/stopping_rule.h), and otherwise moves the
// worst vertex: a reflection through the midpoint M of the other two; after a
// reflection at least as good as the best vertex, an expansion twice as far
// from M; after one no better than the next-worst, a contraction halfway
// towards M, and when that fails too, a shrink of every vertex but the best
// halfway towards the best.
//
// Trial points are formed from running column sums S (the sums of each
// coordinate over the vertices): T = S * phi1 - W * phi2 with
// phi1 = (1 - phi) / d and phi2 = phi1 - phi, i.e. T = M (1 - phi) + W phi.
// The sums are updated step by step as points are taken and formed afresh
// only at the start and after a shrink, so they carry the rounding of those
// updates; the search path depends on it.
//
// Values can be NaN. Every comparison has a fixed outcome for NaN operands:
// an "or NaN" comparison holds when either operand is NaN, a "numbers"
// comparison does not. Infinities compare as ordinary ordered values and -0.0
// equals 0.0. Ranking: among equal lowest values the highest index is best;
// between vertices 0 and 1 equal values make 1 the worst; a later vertex
// becomes worst or next-worst only with a value strictly above (or, for
// next-worst, a NaN on either side). A trial point is taken in place of the
// worst vertex unless its value is a number at least as large as the
// vertex's.
//
// One deliberate addition: a search that never meets the stopping rule would
// run for ever, so it also ends once it has made MAX_SEARCH_EVALUATIONS
// objective evaluations. It then ends as usual, with the best vertex of the
// last ranking swapped into position 0, and says that the limit stopped it.
// The limit comes from measurement (doc/search_limit.md): on data of ordinary
// shape no search that meets the rule needs more than about 850 evaluations
// (the 99.9th percentile is near 210), while searches that cannot meet it,
// or only after a crawl of 10^5 evaluations along a ridge whose maximum lies
// where r leaves the double range, would otherwise hold a run for hours.
//
// Each lane's search asks for one value at a time; every lane's answer is
// taken in one pass of vector operations, with no branch on any lane's state
// (estimate/search_lanes_kernel.h). Small whole numbers (a step, a vertex,
// the evaluations) are held as doubles, exactly.
#pragma once

#include "estimate/lane_kernels.h"
#include "estimate/search_lanes.h"
#include "estimate/simplex.h"

namespace raffle {

// Starts lane `lane` afresh, at the start vertices; its first question is
// vertex 0's value.
void start_search_lane(SearchLanes& lanes, int lane, double log_reference);

bool search_lane_finished(const SearchLanes& lanes, int lane);

// Lane `lane`'s simplex, with its evaluations and ending; once its search has
// finished, vertex 0 is the best vertex of the last ranking.
Simplex search_lane_simplex(const SearchLanes& lanes, int lane);

// One search alone, in lane 0 on the plain kernel, each question answered
// with value(r, t); returns its final simplex.
template <class Value>
Simplex search_alone(SearchLanes& lanes, double log_reference, Value&& value) {
    const auto take_answers = lane_kernels_for(InstructionSet::scalar)->take_answers;
    start_search_lane(lanes, 0, log_reference);
    while (!search_lane_finished(lanes, 0)) {
        const double answer = value(lanes.question_r[0], lanes.question_t[0]);
        take_answers(lanes, &answer, 1u);
    }
    return search_lane_simplex(lanes, 0);
}

}  // namespace raffle
