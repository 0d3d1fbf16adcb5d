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

#include "estimate/simplex_constants.h"

namespace raffle {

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

// The trial point for vertex `worst` with the given factor: T = S phi1 - W phi2.
inline void form_trial(const Simplex& simplex, const ColumnSums& sums, int d, int worst, double factor,
                       double (&trial)[SIMPLEX_DIMENSION]) {
    const double factor1 = (1.0 - factor) / static_cast<double>(d);
    const double factor2 = factor1 - factor;
    for (int j = 0; j < SIMPLEX_DIMENSION; ++j)
        trial[j] = sums[j] * factor1 - simplex.vertices[worst][j] * factor2;
}

// Takes the trial point in place of vertex `worst` unless its value is a
// number at least as large as the vertex's (so a NaN on either side lets it
// in), keeping the column sums in step.
inline void accept_trial(Simplex& simplex, ColumnSums& sums, int worst, const double (&trial)[SIMPLEX_DIMENSION],
                         double value) {
    ++simplex.evaluations;
    if (greater_equal_numbers(value, simplex.values[worst])) return;
    simplex.values[worst] = value;
    double* vertex = simplex.vertices[worst];
    for (int j = 0; j < SIMPLEX_DIMENSION; ++j) {
        sums[j] = (trial[j] - vertex[j]) + sums[j];
        vertex[j] = trial[j];
    }
}

// Forms the trial point for vertex `worst` with the given factor, evaluates
// it, and takes it in place of that vertex unless its value is a number at
// least as large as the vertex's. Returns the trial value either way.
template <typename Objective>
double simplex_trial(Simplex& simplex, ColumnSums& sums, int d, int worst, double factor,
                     Objective& objective) {
    double trial[SIMPLEX_DIMENSION];
    form_trial(simplex, sums, d, worst, factor, trial);
    const double value = objective(trial[0], trial[1]);
    accept_trial(simplex, sums, worst, trial, value);
    return value;
}

// The search as a sequence of questions: it asks for the objective's value
// at one point at a time (point()), and each answer (take()) runs it on to
// its next question or to its end. Several searches can so be answered side
// by side, a whole set of points evaluated at once; the path of each is the
// one the loop below would take. Converged is the stopping rule,
// bool(double worst, double best): whether the relative spread of the two
// values is below the tolerance (or NaN).
template <typename Converged>
class SimplexSearch {
public:
    explicit SimplexSearch(Converged converged = Converged()) : converged_(converged) {}

    // A fresh search from the start vertices; it asks first for the values
    // of vertices 0, 1 and 2, in that order.
    void start() {
        initial_simplex(simplex_);
        simplex_.evaluations = 0;
        simplex_.stopped_by_limit = false;
        step_ = Step::start_vertex;
        vertex_ = 0;
        set_question(simplex_.vertices[0]);
    }

    // A search from a simplex whose values are set.
    void resume(const Simplex& simplex) {
        simplex_ = simplex;
        begin_search();
    }

    bool finished() const { return step_ == Step::finished; }
    const double* point() const { return question_; }
    const Simplex& simplex() const { return simplex_; }

    void take(double value) {
        switch (step_) {
            case Step::start_vertex:
                simplex_.values[vertex_] = value;
                if (++vertex_ < SIMPLEX_VERTICES) {
                    set_question(simplex_.vertices[vertex_]);
                } else {
                    begin_search();
                }
                return;
            case Step::reflection:
                accept_trial(simplex_, sums_, ranking_.worst, trial_, value);
                if (less_equal_or_nan(value, simplex_.values[ranking_.best])) {
                    ask_trial(EXPANSION_FACTOR, Step::expansion);
                } else if (greater_numbers(simplex_.values[ranking_.next_worst], value)) {
                    rank_and_ask();
                } else {
                    saved_ = simplex_.values[ranking_.worst];
                    ask_trial(CONTRACTION_FACTOR, Step::contraction);
                }
                return;
            case Step::expansion:
                accept_trial(simplex_, sums_, ranking_.worst, trial_, value);
                rank_and_ask();
                return;
            case Step::contraction:
                accept_trial(simplex_, sums_, ranking_.worst, trial_, value);
                if (greater_equal_numbers(value, saved_)) {
                    vertex_ = -1;
                    ask_next_shrink();
                } else {
                    rank_and_ask();
                }
                return;
            case Step::shrink:
                simplex_.values[vertex_] = value;
                ++simplex_.evaluations;
                ask_next_shrink();
                return;
            case Step::finished:
                return;
        }
    }

private:
    enum class Step { start_vertex, reflection, expansion, contraction, shrink, finished };

    void set_question(const double* point) {
        question_[0] = point[0];
        question_[1] = point[1];
    }

    void begin_search() {
        simplex_.evaluations = 0;
        simplex_.stopped_by_limit = false;
        set_column_sums(simplex_, sums_);
        rank_and_ask();
    }

    // Ranks the vertices and either ends the search or asks for the
    // reflection of the worst vertex.
    void rank_and_ask() {
        ranking_ = rank_vertices(simplex_.values);
        double* f = simplex_.values;
        const bool converged = converged_(f[ranking_.worst], f[ranking_.best]);
        if (converged || simplex_.evaluations >= MAX_SEARCH_EVALUATIONS) {
            simplex_.stopped_by_limit = !converged;
            std::swap(f[0], f[ranking_.best]);
            for (int j = 0; j < SIMPLEX_DIMENSION; ++j)
                std::swap(simplex_.vertices[0][j], simplex_.vertices[ranking_.best][j]);
            step_ = Step::finished;
            return;
        }
        ask_trial(REFLECTION_FACTOR, Step::reflection);
    }

    void ask_trial(double factor, Step step) {
        form_trial(simplex_, sums_, SIMPLEX_DIMENSION, ranking_.worst, factor, trial_);
        set_question(trial_);
        step_ = step;
    }

    // Moves the next vertex after vertex_ (the best one left out) halfway to
    // the best and asks for its value; after the last, forms the sums afresh
    // and ranks. The sums serve as scratch for the moved vertex.
    void ask_next_shrink() {
        for (++vertex_; vertex_ < SIMPLEX_VERTICES; ++vertex_) {
            if (vertex_ == ranking_.best) continue;
            for (int j = 0; j < SIMPLEX_DIMENSION; ++j) {
                sums_[j] = (simplex_.vertices[vertex_][j] + simplex_.vertices[ranking_.best][j]) * SHRINK_FACTOR;
                simplex_.vertices[vertex_][j] = sums_[j];
            }
            set_question(sums_);
            step_ = Step::shrink;
            return;
        }
        set_column_sums(simplex_, sums_);
        rank_and_ask();
    }

    Converged converged_;
    Simplex simplex_;
    ColumnSums sums_ = {};
    VertexRanking ranking_;
    double trial_[SIMPLEX_DIMENSION] = {};
    double saved_ = 0.0;
    double question_[SIMPLEX_DIMENSION] = {};
    Step step_ = Step::finished;
    int vertex_ = 0;
};

// The stopping rule of an objective with a relative_spread member.
template <typename Objective>
struct SpreadBelowTolerance {
    Objective* objective;
    double tolerance;
    bool operator()(double worst, double best) const {
        return less_or_nan(objective->relative_spread(worst, best), tolerance);
    }
};

// Runs the search on a simplex whose values are set, answering its questions
// with the objective. On return vertex 0 is the best vertex of the last
// ranking, with its value. (d is the dimension, always 2.)
template <typename Objective>
void simplex_minimise(Simplex& simplex, int d, double tolerance, Objective& objective) {
    (void)d;
    SimplexSearch<SpreadBelowTolerance<Objective>> search(SpreadBelowTolerance<Objective>{&objective, tolerance});
    search.resume(simplex);
    while (!search.finished()) search.take(objective(search.point()[0], search.point()[1]));
    simplex = search.simplex();
}

}  // namespace raffle
