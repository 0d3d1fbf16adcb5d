/*
 * Two searches in one variable that need only the values of the function they are given. The
 * maximum is found in stages: both sides of the start are probed, a walk with doubling strides
 * brackets the peak, and golden section shrinks the bracket. A tracker sees each evaluation, so
 * the result is the best point probed, not the middle of the last bracket. The root search halves
 * its bracket by sign alone. Each loop is capped, so it ends even on functions that break the
 * assumptions.
 */
#include "estimate/line_search.h"

#include <algorithm>
#include <cmath>

namespace raffle {

namespace {

// 1 / golden ratio.
constexpr double GOLDEN = 0.61803398874989484820;

// Bounds the work on a function that is not concave after all.
constexpr int MAX_EXPANSIONS = 2000;
constexpr int MAX_NARROWINGS = 400;

// A strict order with NaN below every number. Equal values, or two NaNs, give false, so a plateau
// ends the uphill walk and a tie keeps the earlier point.
bool higher(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a > b); }

// Every evaluation goes through here, so the best point seen is kept.
class TrackedFunction {
public:
    explicit TrackedFunction(const std::function<double(double)>& f) : f_(f) {}
    double operator()(double s) {
        const double value = f_(s);
        // seen_ lets the first value in even when it is NaN, so the best argument is a probed
        // point from the start.
        if (!seen_ || higher(value, best_.value)) {
            best_.argument = s;
            best_.value = value;
            seen_ = true;
        }
        return value;
    }
    LineMaximum best() const { return best_; }

private:
    const std::function<double(double)>& f_;
    LineMaximum best_;
    bool seen_ = false;
};

}  // namespace

LineMaximum maximise_concave(const std::function<double(double)>& f, double lower, double upper, double start,
                             double step, double tolerance) {
    TrackedFunction g(f);
    // std::clamp would pass a NaN through, since its comparisons are all false, so a NaN start
    // becomes the lower edge first.
    const double s0 = std::clamp(std::isnan(start) ? lower : start, lower, upper);
    const double f0 = g(s0);

    // Find the uphill direction, or a bracket around the start.
    double a = std::max(lower, s0 - step);
    double c = std::min(upper, s0 + step);
    double direction = 0.0;
    double uphill_value = f0;
    // The left side is probed only when the right is not higher. If neither is, [a, c] already
    // brackets the maximum around s0.
    if (c > s0 && higher(uphill_value = g(c), f0)) {
        direction = 1.0;
    } else if (a < s0 && higher(uphill_value = g(a), f0)) {
        direction = -1.0;
    }

    if (direction != 0.0) {
        // Walk uphill: (previous, current) with the current value higher.
        double previous = s0;
        double current = direction > 0.0 ? c : a;
        double current_value = uphill_value;
        double stride = step;
        bool bracketed = false;
        for (int i = 0; i < MAX_EXPANSIONS; ++i) {
            const double edge = direction > 0.0 ? upper : lower;
            if (current == edge) break;  // rises to the edge
            // From s0 = 0 with step 1 the walk to the right visits 1, 3, 7, 15, so a distant
            // maximum costs few evaluations.
            stride *= 2.0;
            const double next = direction > 0.0 ? std::min(upper, current + stride) : std::max(lower, current - stride);
            const double next_value = g(next);
            if (!higher(next_value, current_value)) {
                // The peak can lie on either side of current, so the bracket spans from the point
                // before it to the point after it.
                a = std::min(previous, next);
                c = std::max(previous, next);
                bracketed = true;
                break;
            }
            previous = current;
            current = next;
            current_value = next_value;
        }
        if (!bracketed) {
            a = std::min(previous, current);
            c = std::max(previous, current);
        }
    }

    // Golden section on [a, c].
    double x1 = c - GOLDEN * (c - a);
    double x2 = a + GOLDEN * (c - a);
    double f1 = g(x1);
    double f2 = g(x2);
    for (int i = 0; i < MAX_NARROWINGS && c - a > tolerance; ++i) {
        // On [0, 1] the inner points are 0.382 and 0.618. If the right one is higher, a becomes
        // 0.382 and 0.618 is exactly where the new x1 belongs, so its value is reused.
        if (higher(f2, f1)) {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + GOLDEN * (c - a);
            f2 = g(x2);
        } else {
            c = x2;
            x2 = x1;
            f2 = f1;
            x1 = c - GOLDEN * (c - a);
            f1 = g(x1);
        }
    }

    LineMaximum best = g.best();
    best.at_lower = best.argument - lower <= tolerance;
    best.at_upper = upper - best.argument <= tolerance;
    return best;
}

double bisect_sign_change(const std::function<double(double)>& g, double inside, double outside, double absolute,
                          double relative) {
    const auto wide = [&] {
        return std::fabs(outside - inside) > absolute + relative * std::min(std::fabs(inside), std::fabs(outside));
    };
    for (int i = 0; i < MAX_NARROWINGS && wide(); ++i) {
        const double middle = inside + 0.5 * (outside - inside);
        // The ends are neighbouring doubles here, and further halving would change nothing.
        if (middle == inside || middle == outside) break;
        if (g(middle) < 0.0) {
            inside = middle;
        } else {
            outside = middle;
        }
    }
    return inside + 0.5 * (outside - inside);
}

}  // namespace raffle
