#!/usr/bin/env python3
"""Coefficients of the deviance sum's polynomials (doc/deterministic_math.md).

Each polynomial is the weighted best approximation (minimax) of its function
on its interval, found by Remez's exchange: on a reference of n + 2 points the
polynomial of degree n whose weighted error alternates in sign with equal
size is found by solving a linear system; the reference then moves to the
extrema of that error, and the two steps repeat until the extrema are equal.
Arithmetic is mpmath's, with 60 digits. The coefficients are rounded to
doubles and printed as hexadecimal floating-point literals, with the largest
weighted error of the rounded polynomial on a fine grid.

    e^r = 1 + r + r^2 Q(r),  |r| <= ln(2) / 2 + 2^-40,
          Q minimises max |r^2 (Q(r) - (e^r - 1 - r) / r^2)| / e^r;
    ln(1 + f) = 2 atanh(s) = 2 s + s x A(x),  x = s^2 <= (3 - 2 sqrt(2))^2,
          A minimises max |s x (A(x) - (2 atanh(s) - 2 s) / (s x))| / ln(1 + f)
          over s, which is the same as max |x (A(x) - a(x))| / (ln(1+f) / s).

Usage: doc/derive_coefficients.py  (needs mpmath)
"""
import mpmath

mpmath.mp.dps = 60


def solve_reference(points, degree, target, weight):
    """The polynomial of the given degree and the level E with
    weight(x) (target(x) - p(x)) = (-1)^i E at the reference points."""
    size = degree + 2
    matrix = mpmath.matrix(size, size)
    values = mpmath.matrix(size, 1)
    for i, x in enumerate(points):
        for j in range(degree + 1):
            matrix[i, j] = x ** j
        matrix[i, degree + 1] = (-1) ** i / weight(x)
        values[i] = target(x)
    solution = mpmath.lu_solve(matrix, values)
    return [solution[j] for j in range(degree + 1)], solution[degree + 1]


def evaluate(coefficients, x):
    result = mpmath.mpf(0)
    for c in reversed(coefficients):
        result = result * x + c
    return result


def remez(target, weight, low, high, degree, iterations=30):
    count = degree + 2
    points = [(low + high) / 2 - (high - low) / 2 * mpmath.cos(mpmath.pi * i / (count - 1)) for i in range(count)]
    # A weight that vanishes somewhere (at r = 0) must not meet a reference point.
    points = [x if weight(x) > weight(high) / 10**6 else x + (high - low) / 1000 for x in points]
    coefficients = None
    for _ in range(iterations):
        coefficients, level = solve_reference(points, degree, target, weight)
        error = lambda x: weight(x) * (target(x) - evaluate(coefficients, x))
        # The extrema of the error: a dense scan, then each refined.
        grid = [low + (high - low) * mpmath.mpf(i) / 4000 for i in range(4001)]
        values = [error(x) for x in grid]
        extrema = []
        for i in range(len(grid)):
            left = values[i - 1] if i > 0 else None
            right = values[i + 1] if i + 1 < len(grid) else None
            v = values[i]
            is_max = (left is None or abs(v) >= abs(left)) and (right is None or abs(v) >= abs(right))
            if is_max and abs(v) > 0:
                extrema.append((grid[i], v))
        # Keep alternating signs, the largest of each run.
        alternating = []
        for x, v in extrema:
            if alternating and mpmath.sign(v) == mpmath.sign(alternating[-1][1]):
                if abs(v) > abs(alternating[-1][1]):
                    alternating[-1] = (x, v)
            else:
                alternating.append((x, v))
        while len(alternating) > count:
            # Drop the smaller end.
            if abs(alternating[0][1]) < abs(alternating[-1][1]):
                alternating.pop(0)
            else:
                alternating.pop()
        if len(alternating) < count:
            break
        points = [x for x, _ in alternating]
        largest = max(abs(v) for _, v in alternating)
        smallest = min(abs(v) for _, v in alternating)
        if largest - smallest < largest * mpmath.mpf("1e-6"):
            break
    return coefficients


def rounded(coefficients):
    return [float(c) for c in coefficients]


def largest_error(doubles, target, weight, low, high):
    worst = mpmath.mpf(0)
    for i in range(20001):
        x = low + (high - low) * mpmath.mpf(i) / 20000
        worst = max(worst, abs(weight(x) * (target(x) - evaluate([mpmath.mpf(c) for c in doubles], x))))
    return worst


def exp_quotient(r):
    if abs(r) < mpmath.mpf("1e-20"):
        return mpmath.mpf(1) / 2 + r / 6
    return (mpmath.exp(r) - 1 - r) / r ** 2


def atanh_quotient(x):
    if x < mpmath.mpf("1e-40"):
        return mpmath.mpf(2) / 3 + 2 * x / 5
    s = mpmath.sqrt(x)
    return (2 * mpmath.atanh(s) - 2 * s) / (s * x)


def main():
    half = mpmath.log(2) / 2 + mpmath.mpf(2) ** -40
    for degree in (7, 8, 9):
        q = rounded(remez(exp_quotient, lambda r: r ** 2 / mpmath.exp(r), -half, half, degree))
        error = largest_error(q, exp_quotient, lambda r: r ** 2 / mpmath.exp(r), -half, half)
        print(f"exp: Q of degree {degree}, largest relative error {mpmath.nstr(error, 3)}")
        print("    " + ", ".join(c.hex() for c in q))
    top = (3 - 2 * mpmath.sqrt(2)) ** 2
    for degree in (5, 6, 7):
        # Weight: x, relative to ln(1 + f) / s, which is 2 + O(s^2).
        weight = lambda x: x / (2 + x * atanh_quotient(x))
        a = rounded(remez(atanh_quotient, weight, mpmath.mpf(0), top, degree))
        error = largest_error(a, atanh_quotient, weight, mpmath.mpf(0), top)
        print(f"atanh: A of degree {degree}, largest relative error {mpmath.nstr(error, 3)}")
        print("    " + ", ".join(c.hex() for c in a))


if __name__ == "__main__":
    main()
