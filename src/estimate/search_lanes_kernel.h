// The one body of the searches side by side (estimate/search_lanes.h),
// written over a lane type L as the deterministic functions are
// (estimate/deterministic_math_kernel.h): each instruction set's file
// includes it. One call takes an answer in every asking lane and runs each
// lane's search on to its next question: every step a lane can be at is
// worked out for all lanes under a mask, in the order a plain loop over the
// search would take them. Branches ask only whether any lane is at a rare
// step (the start vertices, a shrink, the end of its search), so that no
// branch depends on one lane's state.
//
// Besides the operations of the deterministic functions, L provides masks
// and the comparisons of the search, each with the search's outcome for NaN:
//   equal(a, b), less_numbers(a, b)            false when either is NaN
//   less_or_nan, less_equal_or_nan, greater_or_nan    true when either is NaN
//   less_equal_numbers, greater_numbers, greater_equal_numbers
//   both(m, n), either(m, n), negated(m), lanes(m) (a bit per lane)
//   absolute(a), store(p, a)
//
// Everything here has internal linkage.
#pragma once

#include "estimate/deterministic_math_kernel.h"
#include "estimate/search_lanes.h"
#include "estimate/simplex_constants.h"
#include "estimate/stopping_rule.h"

namespace raffle {
namespace {

namespace search_kernel {

// The lanes' state stays in SearchLanes: each step loads a field where it
// uses it and stores it where it changes it, and the compiler keeps what fits
// in registers. (Held in registers for the whole call, the state and the
// steps' values do not fit, and the compiler spilled them to the stack: 362
// of the 975 instructions of the AVX-512 step.) On AVX2 the compiler is also
// told after each store that the field may have changed, so that it loads
// the field again where it is next used: with 16 registers it kept such
// values by writing each a second time, to the stack (of the AVX2 step's
// instructions, 177 of 776 read or wrote the stack without the barrier, 74
// of 741 with it; Zen 3). With AVX-512's 32 registers the barrier cost more
// than it saved, its loads being most of the step's memory reads: two groups'
// steps took 64 ns a call instead of 82 without it, 39 instead of 41 on the
// plain kernel, and 56-58 either way on AVX2 (Zen 5; doc/kernel_cycles.md).
template <class L>
RAFFLE_KERNEL_PIECE typename L::V get(const double* lanes) {
    return L::load(lanes, L::WIDTH);
}

// The value as formed, hidden from the compiler's view: a select whose other
// operand is the field's own load is then stored whole, not turned into a
// masked store. A later load of the field takes a whole store's value from
// the store buffer, but waits for a masked one to reach the cache (on
// AVX-512, where such stores are 48 of the step's instructions).
template <class V>
RAFFLE_KERNEL_PIECE void as_formed(V& value) {
#if defined(__GNUC__)
    if constexpr (requires { value.v; }) asm("" : "+v"(value.v));
#endif
}

template <class L>
RAFFLE_KERNEL_PIECE void set(double* lanes, typename L::V value) {
    as_formed(value);
    L::store(lanes, value);
#if defined(__GNUC__) && defined(__AVX2__) && !defined(__AVX512F__)
    asm volatile("" : "+m"(*reinterpret_cast<double(*)[L::WIDTH]>(lanes)));
#endif
}

// The value of an indexed vertex, index 0, 1 or 2 in each lane.
template <class L>
RAFFLE_KERNEL_PIECE typename L::V pick(const SearchLanes::Lanes (&of)[3], typename L::V index) {
    return L::select(L::equal(index, L::broadcast(0.0)), get<L>(of[0]),
                     L::select(L::equal(index, L::broadcast(1.0)), get<L>(of[1]), get<L>(of[2])));
}

// Sets of[index] = value in the lanes of `where`.
template <class L>
RAFFLE_KERNEL_PIECE void put(SearchLanes::Lanes (&of)[3], typename L::V index, typename L::V value,
                             typename L::Mask where) {
    for (int i = 0; i < 3; ++i)
        set<L>(of[i],
               L::select(L::both(where, L::equal(index, L::broadcast(static_cast<double>(i)))), value, get<L>(of[i])));
}

template <class L>
RAFFLE_KERNEL_PIECE typename L::Mask at_step(const SearchLanes& s, LaneStep step) {
    return L::equal(get<L>(s.step), L::broadcast(static_cast<double>(step)));
}

// Column sums ((0 + v0) + v1) + v2 where `where`.
template <class L>
RAFFLE_KERNEL_PIECE void form_sums(SearchLanes& s, typename L::Mask where) {
    set<L>(s.sum_r, L::select(where, ((0.0 + get<L>(s.vertex_r[0])) + get<L>(s.vertex_r[1])) + get<L>(s.vertex_r[2]),
                              get<L>(s.sum_r)));
    set<L>(s.sum_t, L::select(where, ((0.0 + get<L>(s.vertex_t[0])) + get<L>(s.vertex_t[1])) + get<L>(s.vertex_t[2]),
                              get<L>(s.sum_t)));
}

// Asks for the trial point of the worst vertex with each lane's factor, the
// lane going on to the given step.
template <class L>
RAFFLE_KERNEL_PIECE void ask_trial(SearchLanes& s, typename L::V factor, typename L::V step, typename L::Mask where) {
    const typename L::V factor1 = (1.0 - factor) / L::broadcast(static_cast<double>(SIMPLEX_DIMENSION));
    const typename L::V factor2 = factor1 - factor;
    const typename L::V trial_r = get<L>(s.sum_r) * factor1 - pick<L>(s.vertex_r, get<L>(s.worst)) * factor2;
    const typename L::V trial_t = get<L>(s.sum_t) * factor1 - pick<L>(s.vertex_t, get<L>(s.worst)) * factor2;
    set<L>(s.question_r, L::select(where, trial_r, get<L>(s.question_r)));
    set<L>(s.question_t, L::select(where, trial_t, get<L>(s.question_t)));
    set<L>(s.step, L::select(where, step, get<L>(s.step)));
}

template <class L>
RAFFLE_KERNEL_PIECE typename L::V step_value(LaneStep step) {
    return L::broadcast(static_cast<double>(step));
}

// Counts the evaluation and takes the trial point (the question, which
// nothing changes between asking and the answer) in place of the worst
// vertex unless its value is a number at least as large as the vertex's.
template <class L>
RAFFLE_KERNEL_PIECE void accept_trial(SearchLanes& s, typename L::V answer, typename L::Mask where) {
    set<L>(s.evaluations, L::select(where, get<L>(s.evaluations) + 1.0, get<L>(s.evaluations)));
    const typename L::Mask taken =
        L::both(where, L::negated(L::greater_equal_numbers(answer, pick<L>(s.value, get<L>(s.worst)))));
    put<L>(s.value, get<L>(s.worst), answer, taken);
    const typename L::V old_r = pick<L>(s.vertex_r, get<L>(s.worst));
    const typename L::V old_t = pick<L>(s.vertex_t, get<L>(s.worst));
    set<L>(s.sum_r, L::select(taken, (get<L>(s.question_r) - old_r) + get<L>(s.sum_r), get<L>(s.sum_r)));
    set<L>(s.sum_t, L::select(taken, (get<L>(s.question_t) - old_t) + get<L>(s.sum_t), get<L>(s.sum_t)));
    put<L>(s.vertex_r, get<L>(s.worst), get<L>(s.question_r), taken);
    put<L>(s.vertex_t, get<L>(s.worst), get<L>(s.question_t), taken);
}

// The stopping rule of each lane (estimate/stopping_rule.h) for minus the
// values, worked out in the lanes where it needs no exponential, and by
// likelihood_spread_formed_below in the rare others.
template <class L>
RAFFLE_KERNEL_PIECE typename L::Mask converged(const SearchLanes& s, typename L::V worst_value,
                                               typename L::V best_value, typename L::Mask where) {
    using V = typename L::V;
    using M = typename L::Mask;
    const V log_worst = -worst_value;
    const V log_best = -best_value;
    const V distance = L::absolute(log_worst - log_best);
    V log_larger = L::select(L::greater_numbers(log_worst, log_best), log_worst, log_best) + get<L>(s.log_reference);
    log_larger = L::select(L::greater_numbers(log_larger, L::broadcast(0.0)), L::broadcast(0.0), log_larger);
    const M guard_unseen = L::greater_numbers(log_larger, L::broadcast(LOG_LIKELIHOOD_GUARD_UNSEEN));
    // The guard does not count: it is too small to change the spread, or
    // the likelihood is below the normal doubles, where it is left out.
    const M plain =
        L::either(guard_unseen, L::negated(L::greater_equal_numbers(log_larger, L::broadcast(LOG_SMALLEST_NORMAL))));
    const M series_too_short = L::greater_equal_numbers(distance, L::broadcast(SPREAD_SERIES_LIMIT));
    const M far = L::both(series_too_short, plain);
    const M nan = L::either(L::is_nan(log_worst), L::is_nan(log_best));
    const M same = L::equal(log_worst, log_best);
    const M near = L::negated(L::either(series_too_short, nan));
    const V spread = spread_series(distance);
    M result = L::either(nan, same);
    result = L::either(result, L::both(L::both(near, plain), L::less_numbers(spread, L::broadcast(FIT_TOLERANCE))));
    // The lanes left: the guard counts, or the likelihoods are far apart
    // with it possibly counting.
    const M decided = L::either(L::either(nan, same), L::either(far, L::both(near, plain)));
    const unsigned left = L::lanes(L::both(where, L::negated(decided)));
    if (left != 0) {
        alignas(64) double worst_lanes[MAX_SEARCH_LANES], best_lanes[MAX_SEARCH_LANES],
            reference_lanes[MAX_SEARCH_LANES];
        alignas(64) double answers[MAX_SEARCH_LANES];
        L::store(worst_lanes, log_worst);
        L::store(best_lanes, log_best);
        L::store(reference_lanes, get<L>(s.log_reference));
        for (int lane = 0; lane < L::WIDTH; ++lane) {
            answers[lane] = 0.0;
            if ((left >> lane) & 1u)
                answers[lane] = likelihood_spread_formed_below(worst_lanes[lane], best_lanes[lane],
                                                               reference_lanes[lane], FIT_TOLERANCE)
                                    ? 1.0
                                    : 0.0;
        }
        const V formed = L::load(answers, L::WIDTH);
        result = L::either(result, L::equal(formed, L::broadcast(1.0)));
    }
    return result;
}

// Ranks the vertices and ends the search or returns the lanes that go on to
// ask for a reflection. The values at the best, worst and next-worst vertex
// are carried beside their indices, so that no comparison has to pick them
// out again. Ending is rare (once a search), so it is done only in the calls
// where a lane ends.
template <class L>
RAFFLE_KERNEL_PIECE typename L::Mask rank(SearchLanes& s, typename L::Mask where) {
    using V = typename L::V;
    using M = typename L::Mask;
    const M zero_first = L::less_or_nan(get<L>(s.value[1]), get<L>(s.value[0]));
    V best = L::broadcast(0.0);
    V best_value = get<L>(s.value[0]);
    V worst = L::select(zero_first, L::broadcast(0.0), L::broadcast(1.0));
    V worst_value = L::select(zero_first, get<L>(s.value[0]), get<L>(s.value[1]));
    V next_worst = L::select(zero_first, L::broadcast(1.0), L::broadcast(0.0));
    V next_worst_value = L::select(zero_first, get<L>(s.value[1]), get<L>(s.value[0]));
    for (int i = 0; i < 3; ++i) {
        const V index = L::broadcast(static_cast<double>(i));
        const V f = get<L>(s.value[i]);
        const M new_best = L::less_equal_numbers(f, best_value);
        best = L::select(new_best, index, best);
        best_value = L::select(new_best, f, best_value);
        const M new_worst = L::greater_numbers(f, worst_value);
        const M new_next = L::both(L::greater_or_nan(f, next_worst_value), L::negated(L::equal(index, worst)));
        next_worst = L::select(new_worst, worst, L::select(new_next, index, next_worst));
        next_worst_value = L::select(new_worst, worst_value, L::select(new_next, f, next_worst_value));
        worst = L::select(new_worst, index, worst);
        worst_value = L::select(new_worst, f, worst_value);
    }
    set<L>(s.best, L::select(where, best, get<L>(s.best)));
    set<L>(s.worst, L::select(where, worst, get<L>(s.worst)));
    set<L>(s.next_worst, L::select(where, next_worst, get<L>(s.next_worst)));

    const M met = converged<L>(s, worst_value, best_value, where);
    const M limit =
        L::greater_equal_numbers(get<L>(s.evaluations), L::broadcast(static_cast<double>(MAX_SEARCH_EVALUATIONS)));
    const M ends = L::both(where, L::either(met, limit));
    // The best vertex into position 0.
    if (L::lanes(ends) != 0) {
        set<L>(s.stopped_by_limit,
               L::select(ends, L::select(met, L::broadcast(0.0), L::broadcast(1.0)), get<L>(s.stopped_by_limit)));
        const V best_r = pick<L>(s.vertex_r, get<L>(s.best));
        const V best_t = pick<L>(s.vertex_t, get<L>(s.best));
        put<L>(s.value, get<L>(s.best), get<L>(s.value[0]), ends);
        put<L>(s.vertex_r, get<L>(s.best), get<L>(s.vertex_r[0]), ends);
        put<L>(s.vertex_t, get<L>(s.best), get<L>(s.vertex_t[0]), ends);
        set<L>(s.value[0], L::select(ends, best_value, get<L>(s.value[0])));
        set<L>(s.vertex_r[0], L::select(ends, best_r, get<L>(s.vertex_r[0])));
        set<L>(s.vertex_t[0], L::select(ends, best_t, get<L>(s.vertex_t[0])));
        set<L>(s.step, L::select(ends, L::broadcast(static_cast<double>(LaneStep::finished)), get<L>(s.step)));
    }
    return L::both(where, L::negated(ends));
}

// Moves the next vertex after get<L>(s.vertex) (the best one left out) halfway to
// the best and asks for its value; after the last, forms the sums afresh and
// returns those lanes, to be ranked. The sums serve as scratch for the moved
// vertex.
template <class L>
RAFFLE_KERNEL_PIECE typename L::Mask ask_next_shrink(SearchLanes& s, typename L::Mask where) {
    using V = typename L::V;
    using M = typename L::Mask;
    V next = get<L>(s.vertex) + 1.0;
    next = L::select(L::equal(next, get<L>(s.best)), next + 1.0, next);
    const M moves = L::both(where, L::less_numbers(next, L::broadcast(3.0)));
    const V best_r = pick<L>(s.vertex_r, get<L>(s.best));
    const V best_t = pick<L>(s.vertex_t, get<L>(s.best));
    const V moved_r = (pick<L>(s.vertex_r, next) + best_r) * SHRINK_FACTOR;
    const V moved_t = (pick<L>(s.vertex_t, next) + best_t) * SHRINK_FACTOR;
    set<L>(s.sum_r, L::select(moves, moved_r, get<L>(s.sum_r)));
    set<L>(s.sum_t, L::select(moves, moved_t, get<L>(s.sum_t)));
    put<L>(s.vertex_r, next, moved_r, moves);
    put<L>(s.vertex_t, next, moved_t, moves);
    set<L>(s.question_r, L::select(moves, moved_r, get<L>(s.question_r)));
    set<L>(s.question_t, L::select(moves, moved_t, get<L>(s.question_t)));
    set<L>(s.vertex, L::select(moves, next, get<L>(s.vertex)));
    set<L>(s.step, L::select(moves, L::broadcast(static_cast<double>(LaneStep::shrink)), get<L>(s.step)));
    const M done = L::both(where, L::negated(moves));
    form_sums<L>(s, done);
    return done;
}

template <class L>
unsigned take_answers(SearchLanes& s, const double* values, unsigned asking) {
    using V = typename L::V;
    using M = typename L::Mask;
    const V answer = L::load(values, L::WIDTH);
    const M asks = L::asking(asking);
    // Each lane's step before this answer; the steps below change it. Each
    // lane is at one step, so the masks are apart.
    const M start = L::both(asks, at_step<L>(s, LaneStep::start_vertex));
    const M reflection = L::both(asks, at_step<L>(s, LaneStep::reflection));
    const M expansion = L::both(asks, at_step<L>(s, LaneStep::expansion));
    const M contraction = L::both(asks, at_step<L>(s, LaneStep::contraction));
    const M shrink = L::both(asks, at_step<L>(s, LaneStep::shrink));
    M ranked = expansion;

    // The start vertices' values, in order; after the third the search begins.
    if (L::lanes(start) != 0) {
        put<L>(s.value, get<L>(s.vertex), answer, start);
        set<L>(s.vertex, L::select(start, get<L>(s.vertex) + 1.0, get<L>(s.vertex)));
        const M more = L::both(start, L::less_numbers(get<L>(s.vertex), L::broadcast(3.0)));
        set<L>(s.question_r, L::select(more, pick<L>(s.vertex_r, get<L>(s.vertex)), get<L>(s.question_r)));
        set<L>(s.question_t, L::select(more, pick<L>(s.vertex_t, get<L>(s.vertex)), get<L>(s.question_t)));
        const M begins = L::both(start, L::negated(more));
        set<L>(s.evaluations, L::select(begins, L::broadcast(0.0), get<L>(s.evaluations)));
        set<L>(s.stopped_by_limit, L::select(begins, L::broadcast(0.0), get<L>(s.stopped_by_limit)));
        form_sums<L>(s, begins);
        ranked = L::either(ranked, begins);
    }

    // A trial point's value, for a reflection, an expansion or a contraction.
    accept_trial<L>(s, answer, L::either(reflection, L::either(expansion, contraction)));

    // After a reflection: expand after one at least as good as the best,
    // stop after one better than the next-worst, contract otherwise.
    const M expands = L::both(reflection, L::less_equal_or_nan(answer, pick<L>(s.value, get<L>(s.best))));
    const M stands = L::both(L::both(reflection, L::negated(expands)),
                             L::greater_numbers(pick<L>(s.value, get<L>(s.next_worst)), answer));
    const M contracts = L::both(reflection, L::negated(L::either(expands, stands)));
    ranked = L::either(ranked, stands);
    set<L>(s.saved, L::select(contracts, pick<L>(s.value, get<L>(s.worst)), get<L>(s.saved)));

    // A contraction no better than the saved worst value shrinks the simplex:
    // the vertices other than the best, one after another.
    const M shrinks = L::both(contraction, L::greater_equal_numbers(answer, get<L>(s.saved)));
    ranked = L::either(ranked, L::both(contraction, L::negated(shrinks)));
    const M shrinking = L::either(shrinks, shrink);
    if (L::lanes(shrinking) != 0) {
        set<L>(s.vertex, L::select(shrinks, L::broadcast(-1.0), get<L>(s.vertex)));
        put<L>(s.value, get<L>(s.vertex), answer, shrink);
        set<L>(s.evaluations, L::select(shrink, get<L>(s.evaluations) + 1.0, get<L>(s.evaluations)));
        ranked = L::either(ranked, ask_next_shrink<L>(s, shrinking));
    }

    // One trial point for every lane that asks for one; a lane that expands
    // or contracts is not ranked, so its worst vertex is the one it reflected.
    const M reflects = search_kernel::rank<L>(s, ranked);
    const V factor = L::select(expands, L::broadcast(EXPANSION_FACTOR),
                               L::select(contracts, L::broadcast(CONTRACTION_FACTOR), L::broadcast(REFLECTION_FACTOR)));
    const V next_step =
        L::select(expands, step_value<L>(LaneStep::expansion),
                  L::select(contracts, step_value<L>(LaneStep::contraction), step_value<L>(LaneStep::reflection)));
    ask_trial<L>(s, factor, next_step, L::either(reflects, L::either(expands, contracts)));
    return L::lanes(L::both(asks, at_step<L>(s, LaneStep::finished)));
}

// The points of the lanes' questions as the deviance sums take them: |t|, and
// ln |r| where |r| is normal and finite and |t| finite (`summed`); elsewhere
// t = 0, ln r = 0 stand in, and the caller forms the value itself.
template <class L>
struct SummedQuestions {
    typename L::V t, log_r;
    typename L::Mask summed;
};

template <class L>
RAFFLE_KERNEL_PIECE SummedQuestions<L> summed_questions(const SearchLanes& lanes) {
    const typename L::V r = L::absolute(L::load(lanes.question_r, L::WIDTH));
    const typename L::V t = L::absolute(L::load(lanes.question_t, L::WIDTH));
    const typename L::V largest = L::broadcast(1.7976931348623157e308);
    // Not NaN, r normal and finite, t finite: ordered comparisons.
    const typename L::Mask summed = L::both(
        L::both(L::greater_equal_numbers(r, L::broadcast(2.2250738585072014e-308)), L::less_equal_numbers(r, largest)),
        L::less_equal_numbers(t, largest));
    return {L::select(summed, t, L::broadcast(0.0)),
            deterministic_kernel::log_of_normal<L>(L::select(summed, r, L::broadcast(1.0)), 0.0), summed};
}

// Stores minus the log-likelihood ratio, -((-sum) + 0.0), as
// log_likelihood_ratio gives it, and returns the asking lanes whose value
// the caller must form itself.
template <class L>
RAFFLE_KERNEL_PIECE unsigned store_answers(const SummedQuestions<L>& questions, typename L::V sums, unsigned asking,
                                           bool no_zero_rows, double* answers) {
    const typename L::V ratio = -sums;
    const typename L::Mask finite = L::less_equal_numbers(L::absolute(ratio), L::broadcast(1.7976931348623157e308));
    L::store(answers, -(ratio + 0.0));
    const typename L::Mask answered =
        L::both(L::both(questions.summed, finite), no_zero_rows ? L::asking(~0u) : L::asking(0u));
    return asking & ~L::lanes(answered);
}

// The value of every asking lane's question where it comes straight from the
// deviance sum: |r| normal and finite, |t| finite, the sum finite, no row
// with a zero quantity (no_zero_rows). Returns the asking lanes whose value
// the caller must form itself.
template <class L>
unsigned answer_questions(const SideBySideRows& rows, const SearchLanes& lanes, unsigned asking, bool no_zero_rows,
                          double* answers) {
    const SummedQuestions<L> questions = summed_questions<L>(lanes);
    return store_answers<L>(questions,
                            deterministic_kernel::deviance_sums_side_by_side<L>(rows, questions.t, questions.log_r),
                            asking, no_zero_rows, answers);
}

// The same for two groups of searches over the same rows, their sums formed
// together (deterministic_kernel::deviance_sums_paired); each group's answers
// and lanes left are those answer_questions gives it.
template <class L>
void answer_paired_questions(const PairedQuestions& paired, bool no_zero_rows) {
    const SummedQuestions<L> a = summed_questions<L>(*paired.lanes[0]);
    const SummedQuestions<L> b = summed_questions<L>(*paired.lanes[1]);
    typename L::V sums_a, sums_b;
    deterministic_kernel::deviance_sums_paired<L>(*paired.rows[0], a.t, a.log_r, *paired.rows[1], b.t, b.log_r, sums_a,
                                                  sums_b);
    paired.left[0] = store_answers<L>(a, sums_a, paired.asking[0], no_zero_rows, paired.answers[0]);
    paired.left[1] = store_answers<L>(b, sums_b, paired.asking[1], no_zero_rows, paired.answers[1]);
}

}  // namespace search_kernel

}  // namespace
}  // namespace raffle
