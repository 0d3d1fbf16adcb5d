// The one template that makes an instruction set's table of kernels
// (estimate/lane_kernels.h) from its lane type L: each set's file defines L
// and returns make_lane_kernels<L>(name). The bodies are the deterministic
// functions' (estimate/deterministic_math_kernel.h), the search's
// (estimate/search_lanes_kernel.h) and the Newton fit's pass
// (estimate/newton_kernel.h).
//
// Everything here has internal linkage: a file compiled for a wider
// instruction set keeps its own copy, which no other caller can reach.
#pragma once

#include "estimate/deterministic_math_kernel.h"
#include "estimate/lane_kernels.h"
#include "estimate/newton_kernel.h"
#include "estimate/search_lanes_kernel.h"

namespace raffle {
namespace {

namespace lane_table {

template <class L>
double deviance_sum(const DevianceRows& rows, double t, double log_r) {
    return deterministic_kernel::deviance_sum<L>(rows, t, log_r);
}

template <class L>
void deviance_sums(const SideBySideRows& rows, const double* t, const double* log_r, double* sums) {
    L::store(sums,
             deterministic_kernel::deviance_sums_side_by_side<L>(rows, L::load(t, L::WIDTH), L::load(log_r, L::WIDTH)));
}

template <class L>
void deviance_sums_paired(const SideBySideRows& a, const double* t_a, const double* log_r_a, const SideBySideRows& b,
                          const double* t_b, const double* log_r_b, double* sums_a, double* sums_b) {
    typename L::V lanes_a, lanes_b;
    deterministic_kernel::deviance_sums_paired<L>(a, L::load(t_a, L::WIDTH), L::load(log_r_a, L::WIDTH), b,
                                                  L::load(t_b, L::WIDTH), L::load(log_r_b, L::WIDTH), lanes_a, lanes_b);
    L::store(sums_a, lanes_a);
    L::store(sums_b, lanes_b);
}

template <class L>
void logs_of_normals(const double* x, double* log_x) {
    L::store(log_x, deterministic_kernel::log_of_normal<L>(L::load(x, L::WIDTH), 0.0));
}

template <class L>
unsigned answer_questions(const SideBySideRows& rows, const SearchLanes& lanes, unsigned asking, bool no_zero_rows,
                          double* answers) {
    return search_kernel::answer_questions<L>(rows, lanes, asking, no_zero_rows, answers);
}

template <class L>
void answer_paired_questions(const PairedQuestions& paired, bool no_zero_rows) {
    search_kernel::answer_paired_questions<L>(paired, no_zero_rows);
}

template <class L>
unsigned take_answers(SearchLanes& lanes, const double* values, unsigned asking) {
    return search_kernel::take_answers<L>(lanes, values, asking);
}

template <class L>
LaneKernels make_lane_kernels(const char* name) {
    return {name,
            L::WIDTH,
            &deviance_sum<L>,
            &answer_questions<L>,
            &answer_paired_questions<L>,
            &take_answers<L>,
            &deviance_sums<L>,
            &deviance_sums_paired<L>,
            &logs_of_normals<L>,
            &newton_kernel::newton_sums<L>};
}

}  // namespace lane_table

}  // namespace
}  // namespace raffle
