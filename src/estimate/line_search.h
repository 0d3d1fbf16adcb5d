// The maximum of a function of one variable that is concave on an interval
// [lower, upper], and the root of a function that changes sign on a bracket.
//
// Maximum: from a start point the search steps uphill, doubling the step each
// time, until a value falls again; by concavity the maximum then lies between
// the last three points (or at an edge of the interval, when the function
// rises all the way to it). A golden-section search narrows that bracket:
// with interior points a + (1 - g)(c - a) and a + g (c - a), g = (sqrt 5 - 1) / 2,
// the part beyond the lower of the two is dropped, and one new value is
// needed per step. A NaN value counts as lower than any number. The result
// is the best point evaluated, edges included, so a maximum at an edge comes
// out exactly there.
//
// Root: bisection, keeping the half whose ends still differ in sign.
#pragma once

#include <functional>

namespace raffle {

struct LineMaximum {
    double argument = 0.0;
    double value = 0.0;
    bool at_lower = false;  // the maximum is at the interval's lower edge (within the tolerance)
    bool at_upper = false;  // ... or at its upper edge
};

// Maximises f over [lower, upper], starting from start (clamped into the
// interval) with a first step of `step` > 0. The bracket is narrowed until it
// is shorter than `tolerance`.
LineMaximum maximise_concave(const std::function<double(double)>& f, double lower, double upper, double start,
                             double step, double tolerance);

// Where g changes sign between inside and outside, g(inside) < 0 <= g(outside)
// assumed (a NaN counts as not below 0): the midpoint of a bracket no wider
// than absolute + relative * (the smaller magnitude of its ends), or of two
// neighbouring doubles.
double bisect_sign_change(const std::function<double(double)>& g, double inside, double outside, double absolute,
                          double relative);

}  // namespace raffle
