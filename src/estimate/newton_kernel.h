// The one body of a Newton fit's pass over the rows (estimate/newton_sums.h),
// written over a lane type L as the deterministic functions are
// (estimate/deterministic_math_kernel.h): each instruction set's file includes
// it through estimate/lane_kernels_table.h. Lane j is fit j, with its own
// (t, ln r) and counts; each lane adds its rows' terms one by one in row
// order, so every lane's sums have the same bits on every lane type.
//
// A row's terms, from z = t q - ln r and e = e^-|z| (the deviance sum's own
// exponential and logarithm, so that the deviance term has the bits of the
// deviance sum's):
//     deviance term  ((k max(-z, 0) + (n - k) max(z, 0)) + n ln(1 + e)) - c
//     p, 1 - p       1 / (1 + e) and e / (1 + e), the larger for the side z leans to
//     k - n p        k (1 - p) - (n - k) p, which forms no 1 - p by subtraction
//     n p (1 - p)    n ((1 / (1 + e)) (e / (1 + e)))
// with n - k formed from n and k (exactly, as whole numbers).
// each weighed by 1, u and u^2 (u the row's centred log ratio) as the sums
// need. Where |z| is past about 745, e is 0 and the row's p is 0 or 1
// exactly, with weight 0.
//
// Everything here has internal linkage.
#pragma once

#include <cstddef>

#include "estimate/deterministic_math_kernel.h"
#include "estimate/newton_sums.h"

namespace raffle {
namespace {

namespace newton_kernel {

template <class L>
struct Sums {
    typename L::V deviance, score_intercept, score_slope, information_intercept, information_cross, information_slope;
};

// Adds the terms of rows i .. i + R - 1, formed at once (R independent chains
// for the processor to overlap), to the sums in row order.
template <class L, int R>
RAFFLE_KERNEL_PIECE void add_rows(const NewtonRows& rows, typename L::V t, typename L::V log_r, int i, Sums<L>& sums) {
    using G = deterministic_kernel::Grouped<L, R>;
    using V = typename G::V;
    V z, trials, successes, failures, saturated;
    for (int g = 0; g < R; ++g) {
        const int row = i + g;
        const std::size_t lanes = static_cast<std::size_t>(row) * static_cast<std::size_t>(L::WIDTH);
        z.part[g] = t * L::broadcast(rows.log_ratio[row]) - log_r;
        trials.part[g] = L::broadcast(rows.trials[row]);
        successes.part[g] = L::load(rows.successes + lanes, L::WIDTH);
        failures.part[g] = trials.part[g] - successes.part[g];
        saturated.part[g] = L::load(rows.saturated + lanes, L::WIDTH);
    }
    const V zero = G::broadcast(0.0);
    const V e = deterministic_kernel::sum_exp<G>(G::negative_abs(z));
    const deterministic_kernel::ZParts<G> parts{deterministic_kernel::sum_log1p<G>(e), G::max_first(z, zero),
                                                G::max_first(-z, zero)};
    const V term = deterministic_kernel::term_from_parts<G>(parts, trials, successes, failures, saturated);
    const V larger = G::broadcast(1.0) / (1.0 + e);
    const V smaller = e * larger;
    const typename G::Mask leans_to_first = G::greater_equal(z, zero);
    const V p = G::select(leans_to_first, larger, smaller);
    const V q = G::select(leans_to_first, smaller, larger);
    const V residual = successes * q - failures * p;
    const V weight = trials * (larger * smaller);
    for (int g = 0; g < R; ++g) {
        const typename L::V u = L::broadcast(rows.centred_log_ratio[i + g]);
        const typename L::V weighted = weight.part[g] * u;
        sums.deviance = sums.deviance + term.part[g];
        sums.score_intercept = sums.score_intercept + residual.part[g];
        sums.score_slope = sums.score_slope + residual.part[g] * u;
        sums.information_intercept = sums.information_intercept + weight.part[g];
        sums.information_cross = sums.information_cross + weighted;
        sums.information_slope = sums.information_slope + weighted * u;
    }
}

// Four rows at a time, then two and one; the terms are added in row order
// all the same.
template <class L>
[[gnu::noinline]] RAFFLE_ROW_SUMS void pass_sums(const NewtonRows& rows, typename L::V t, typename L::V log_r,
                                                 Sums<L>& sums) {
    int i = 0;
    for (; i + 4 <= rows.count; i += 4) add_rows<L, 4>(rows, t, log_r, i, sums);
    if (i + 2 <= rows.count) {
        add_rows<L, 2>(rows, t, log_r, i, sums);
        i += 2;
    }
    if (i < rows.count) add_rows<L, 1>(rows, t, log_r, i, sums);
}

// The sums of L::WIDTH fits at (t[j], log_r[j]), into lanes 0 .. L::WIDTH - 1 of `out`.
template <class L>
void newton_sums(const NewtonRows& rows, const double* t, const double* log_r, NewtonLaneSums& out) {
    const typename L::V zero = L::broadcast(0.0);
    Sums<L> sums{zero, zero, zero, zero, zero, zero};
    pass_sums<L>(rows, L::load(t, L::WIDTH), L::load(log_r, L::WIDTH), sums);
    L::store(out.deviance, sums.deviance);
    L::store(out.score_intercept, sums.score_intercept);
    L::store(out.score_slope, sums.score_slope);
    L::store(out.information_intercept, sums.information_intercept);
    L::store(out.information_cross, sums.information_cross);
    L::store(out.information_slope, sums.information_slope);
}

}  // namespace newton_kernel

}  // namespace
}  // namespace raffle
