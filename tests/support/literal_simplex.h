// A downhill simplex search over (r, t), written out plainly from its
// description and apart from the program's own, as the reference that the
// program's search is held to, step for step:
//  - start vertices (1, 1), (0.01, 100), (100, 0.01), evaluated in that order;
//  - column sums ((0 + v0) + v1) + v2, updated as points are taken and formed
//    afresh after a shrink;
//  - ranking: best starts at 0; worst/next-worst are 0/1 when f1 < f0 or
//    either is NaN, else 1/0; then for i = 0, 1, 2: best = i when f[i] <= f[best]
//    (numbers only); worst moves to i when f[i] > f[worst] (numbers only), the
//    old worst becoming next-worst; otherwise next-worst moves to i when
//    f[i] > f[next-worst] or either is NaN, and i is not worst;
//  - stop when the spread is below the tolerance or NaN (or the evaluations
//    have reached the limit), swapping the best vertex into position 0;
//  - a trial with factor phi from vertex w: phi1 = (1 - phi) / 2,
//    phi2 = phi1 - phi, T = S phi1 - w phi2, taken unless its value is a
//    number at least as large as w's (S updated as (T - w) + S);
//  - reflection (-1); after a reflection value <= best (or NaN), expansion (2);
//    else unless next-worst > reflection value (numbers), contraction (0.5)
//    from the worst vertex as it then stands, and, when the contraction value
//    is >= the worst value saved before it (numbers), a shrink of every vertex
//    but the best halfway to the best, the sums serving as scratch.
#pragma once

#include <cmath>
#include <utility>

namespace raffle::testing {

struct LiteralSearch {
    double vertex[3][2] = {};
    double value[3] = {};
    long evaluations = 0;  // after the three start vertices
    bool stopped_by_limit = false;
};

// value(r, t) is the objective, spread(worst, best) the stopping measure.
template <class Value, class Spread>
LiteralSearch literal_simplex_search(Value&& value, Spread&& spread, double tolerance, long limit) {
    auto nan = [](double a, double b) { return std::isnan(a) || std::isnan(b); };
    LiteralSearch s;
    double(&v)[3][2] = s.vertex;
    double(&f)[3] = s.value;
    v[0][0] = 1.0;
    v[0][1] = 1.0;
    v[1][0] = 0.01;
    v[1][1] = 100.0;
    v[2][0] = 100.0;
    v[2][1] = 0.01;
    for (int i = 0; i < 3; ++i) f[i] = value(v[i][0], v[i][1]);

    double sum[2];
    auto form_sums = [&] {
        for (int j = 0; j < 2; ++j) sum[j] = ((0.0 + v[0][j]) + v[1][j]) + v[2][j];
    };
    auto trial = [&](int w, double phi) {
        const double phi1 = (1.0 - phi) / 2.0;
        const double phi2 = phi1 - phi;
        const double point[2] = {sum[0] * phi1 - v[w][0] * phi2, sum[1] * phi1 - v[w][1] * phi2};
        const double g = value(point[0], point[1]);
        ++s.evaluations;
        const bool not_better = !nan(g, f[w]) && g >= f[w];
        if (!not_better) {
            f[w] = g;
            for (int j = 0; j < 2; ++j) {
                sum[j] = (point[j] - v[w][j]) + sum[j];
                v[w][j] = point[j];
            }
        }
        return g;
    };

    form_sums();
    for (;;) {
        int best = 0, worst, next;
        if (nan(f[1], f[0]) || f[1] < f[0]) {
            worst = 0;
            next = 1;
        } else {
            worst = 1;
            next = 0;
        }
        for (int i = 0; i < 3; ++i) {
            if (!nan(f[i], f[best]) && f[i] <= f[best]) best = i;
            if (!nan(f[i], f[worst]) && f[i] > f[worst]) {
                next = worst;
                worst = i;
            } else if ((nan(f[i], f[next]) || f[i] > f[next]) && i != worst) {
                next = i;
            }
        }
        const double measure = spread(f[worst], f[best]);
        const bool met = std::isnan(measure) || measure < tolerance;
        if (met || s.evaluations >= limit) {
            s.stopped_by_limit = !met;
            std::swap(f[0], f[best]);
            std::swap(v[0][0], v[best][0]);
            std::swap(v[0][1], v[best][1]);
            return s;
        }
        const double reflected = trial(worst, -1.0);
        if (nan(reflected, f[best]) || reflected <= f[best]) {
            trial(worst, 2.0);
            continue;
        }
        if (!nan(f[next], reflected) && f[next] > reflected) continue;
        const double saved = f[worst];
        const double contracted = trial(worst, 0.5);
        if (!nan(contracted, saved) && contracted >= saved) {
            for (int i = 0; i < 3; ++i) {
                if (i == best) continue;
                for (int j = 0; j < 2; ++j) {
                    sum[j] = (v[i][j] + v[best][j]) * 0.5;
                    v[i][j] = sum[j];
                }
                f[i] = value(sum[0], sum[1]);
                ++s.evaluations;
            }
            form_sums();
        }
    }
}

}  // namespace raffle::testing
