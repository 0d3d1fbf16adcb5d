// Downhill simplex search (Nelder and Mead) over the plane of (r, t), on an
// objective that the caller supplies.
//
// The simplex has d + 1 = 3 vertices with their objective values. Each
// iteration ranks the vertices into best, worst and next-worst, stops when
// the relative spread of the best and worst values falls below the
// tolerance, and otherwise moves the worst vertex: a reflection through the
// midpoint M of the other two; after a reflection at least as good as the
// best vertex, an expansion twice as far from M; after one no better than the
// next-worst, a contraction halfway towards M, and when that fails too, a
// shrink of every vertex but the best halfway towards the best.
//
// Trial points are formed from running column sums S (the sums of each
// coordinate over the vertices): T = S * phi1 - W * phi2 with
// phi1 = (1 - phi) / d and phi2 = phi1 - phi, i.e. T = M (1 - phi) + W phi.
// The sums are updated step by step as points are taken and formed afresh
// only at the start and after a shrink, so they carry the rounding of those
// updates; the search path depends on it.
//
// Values can be NaN. Every comparison has a fixed outcome for NaN operands,
// written out in the helpers below: an "or NaN" comparison holds when either
// operand is NaN, a "numbers" comparison does not. Infinities compare as
// ordinary ordered values and -0.0 equals 0.0.
//
// The objective type provides
//     double operator()(double r, double t)          the value at (r, t)
//     double relative_spread(double worst, double best)
// The value orders candidates (lower is better); relative_spread gives the
// stopping measure of two values, normally 2|w - b| / (|w| + |b| + 1e-300).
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
#pragma once

#include <cmath>
#include <utility>

namespace raffle {

inline constexpr int SIMPLEX_DIMENSION = 2;
inline constexpr int SIMPLEX_VERTICES = SIMPLEX_DIMENSION + 1;
inline constexpr double FIT_TOLERANCE = 1e-10;
inline constexpr double SPREAD_GUARD = 1e-300;
inline constexpr long MAX_SEARCH_EVALUATIONS = 2500;

inline constexpr double REFLECTION_FACTOR = -1.0;
inline constexpr double EXPANSION_FACTOR = 2.0;
inline constexpr double CONTRACTION_FACTOR = 0.5;
inline constexpr double SHRINK_FACTOR = 0.5;

struct Simplex {
    double vertices[SIMPLEX_VERTICES][SIMPLEX_DIMENSION] = {};  // (r, t) of each vertex
    double values[SIMPLEX_VERTICES] = {};                       // objective at each vertex
    long evaluations = 0;          // objective evaluations made by the last search
    bool stopped_by_limit = false;  // the last search ended at MAX_SEARCH_EVALUATIONS
};

using ColumnSums = double[SIMPLEX_DIMENSION];

// Comparisons with their outcome for NaN operands made explicit.
inline bool less_or_nan(double a, double b) { return std::isnan(a) || std::isnan(b) || a < b; }
inline bool less_equal_or_nan(double a, double b) {
    return std::isnan(a) || std::isnan(b) || a <= b;
}
inline bool greater_or_nan(double a, double b) { return std::isnan(a) || std::isnan(b) || a > b; }
inline bool less_equal_numbers(double a, double b) {
    return !std::isnan(a) && !std::isnan(b) && a <= b;
}
inline bool greater_numbers(double a, double b) {
    return !std::isnan(a) && !std::isnan(b) && a > b;
}
inline bool greater_equal_numbers(double a, double b) {
    return !std::isnan(a) && !std::isnan(b) && a >= b;
}

struct VertexRanking {
    int best = 0;
    int worst = 0;
    int next_worst = 0;
};

// Best, worst and next-worst vertex. Among equal lowest values the highest
// index is best; between vertices 0 and 1 equal values make 1 the worst; a
// later vertex becomes worst or next-worst only with a value strictly above
// (or, for next-worst, a NaN on either side). A NaN at vertex 1 or 2 is thus
// never best or worst, and a NaN at vertex 0 is both.
inline VertexRanking rank_vertices(const double (&f)[SIMPLEX_VERTICES]) {
    VertexRanking ranking;
    if (less_or_nan(f[1], f[0])) {
        ranking.worst = 0;
        ranking.next_worst = 1;
    } else {
        ranking.worst = 1;
        ranking.next_worst = 0;
    }
    for (int i = 0; i < SIMPLEX_VERTICES; ++i) {
        if (less_equal_numbers(f[i], f[ranking.best])) ranking.best = i;
        if (greater_numbers(f[i], f[ranking.worst])) {
            ranking.next_worst = ranking.worst;
            ranking.worst = i;
        } else if (greater_or_nan(f[i], f[ranking.next_worst]) && i != ranking.worst) {
            ranking.next_worst = i;
        }
    }
    return ranking;
}

// The relative spread of two values of minus a likelihood, with the guard
// that keeps it defined when both are zero.
inline double plain_relative_spread(double worst, double best) {
    return (2.0 * std::fabs(worst - best)) / ((std::fabs(worst) + std::fabs(best)) + SPREAD_GUARD);
}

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

inline void set_column_sums(const Simplex& simplex, ColumnSums& sums) {
    for (int j = 0; j < SIMPLEX_DIMENSION; ++j) {
        double sum = 0.0;
        for (int i = 0; i < SIMPLEX_VERTICES; ++i) sum = sum + simplex.vertices[i][j];
        sums[j] = sum;
    }
}

// Forms the trial point for vertex `worst` with the given factor, evaluates
// it, and takes it in place of that vertex unless its value is a number at
// least as large as the vertex's (so a NaN on either side lets it in).
// Returns the trial value either way.
template <typename Objective>
double simplex_trial(Simplex& simplex, ColumnSums& sums, int d, int worst, double factor,
                     Objective& objective) {
    const double factor1 = (1.0 - factor) / static_cast<double>(d);
    const double factor2 = factor1 - factor;
    double* vertex = simplex.vertices[worst];
    double trial[SIMPLEX_DIMENSION];
    for (int j = 0; j < SIMPLEX_DIMENSION; ++j) trial[j] = sums[j] * factor1 - vertex[j] * factor2;
    const double value = objective(trial[0], trial[1]);
    ++simplex.evaluations;
    if (!greater_equal_numbers(value, simplex.values[worst])) {
        simplex.values[worst] = value;
        for (int j = 0; j < SIMPLEX_DIMENSION; ++j) {
            sums[j] = (trial[j] - vertex[j]) + sums[j];
            vertex[j] = trial[j];
        }
    }
    return value;
}

// Runs the search on a simplex whose values are set. On return vertex 0 is
// the best vertex of the last ranking, with its value.
template <typename Objective>
void simplex_minimise(Simplex& simplex, int d, double tolerance, Objective& objective) {
    double* f = simplex.values;
    simplex.evaluations = 0;
    simplex.stopped_by_limit = false;
    ColumnSums sums;
    set_column_sums(simplex, sums);
    for (;;) {
        const VertexRanking ranking = rank_vertices(simplex.values);
        const int best = ranking.best;
        const int worst = ranking.worst;
        const int next_worst = ranking.next_worst;

        const double spread = objective.relative_spread(f[worst], f[best]);
        const bool converged = less_or_nan(spread, tolerance);
        if (converged || simplex.evaluations >= MAX_SEARCH_EVALUATIONS) {
            simplex.stopped_by_limit = !converged;
            std::swap(f[0], f[best]);
            for (int j = 0; j < SIMPLEX_DIMENSION; ++j)
                std::swap(simplex.vertices[0][j], simplex.vertices[best][j]);
            return;
        }

        const double reflected = simplex_trial(simplex, sums, d, worst, REFLECTION_FACTOR, objective);
        if (less_equal_or_nan(reflected, f[best])) {
            simplex_trial(simplex, sums, d, worst, EXPANSION_FACTOR, objective);
            continue;
        }
        if (greater_numbers(f[next_worst], reflected)) continue;

        const double saved = f[worst];
        const double contracted = simplex_trial(simplex, sums, d, worst, CONTRACTION_FACTOR, objective);
        if (greater_equal_numbers(contracted, saved)) {
            for (int i = 0; i < SIMPLEX_VERTICES; ++i) {
                if (i == best) continue;
                for (int j = 0; j < SIMPLEX_DIMENSION; ++j) {
                    sums[j] = (simplex.vertices[i][j] + simplex.vertices[best][j]) * SHRINK_FACTOR;
                    simplex.vertices[i][j] = sums[j];
                }
                f[i] = objective(sums[0], sums[1]);
                ++simplex.evaluations;
            }
            set_column_sums(simplex, sums);
        }
    }
}

}  // namespace raffle
