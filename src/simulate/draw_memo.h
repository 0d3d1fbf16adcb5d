// What one row's binomial draws (binomial_draw.h) keep from draw to draw, so
// that each draw does less and gives the same count.
//
// Inversion: the probabilities f(0), ..., f(K - 1) of the search, K at most
// 64, made at once by the search's own recurrence, so that each is the value
// the search would form; past K the search forms them as before.
//
// Rejection: a try outside the squeeze takes k when ln h <= ln f(k) - ln f(m),
// for the hat's height h at that try. The right side depends on the row and k
// alone and costs several logarithms and series. The memo keeps, for the
// counts within ten standard deviations and a few counts of the mode, g(k) =
// e^(ln f(k) - ln f(m)) rounded to a float, filled in by the first try that
// needs it. A later try takes k when h <= g(k) (1 - 2^-20) and refuses it when
// h >= g(k) (1 + 2^-20); only between the two, or where no g(k) is kept yet,
// does it take the test itself.
//
// Why those answers are the test's: g(k) lies within a factor 1 +- 2^-23 of
// e^L, L the computed ln f(k) - ln f(m), so h <= g(k) (1 - 2^-20) puts ln h
// below L - 2^-21 and h >= g(k) (1 + 2^-20) puts it above L + 2^-21; the
// computed ln h lies within a few units of 2^-52 of ln h (of |ln h| where that
// is larger, and |ln h| < 800 for any h a try forms), so it falls on the same
// side of L. A g(k) below the floats' normal range is kept as -1: such k
// always take the test. The ratios are kept with relaxed atomic stores; two
// threads that fill the same k store the same value, and a thread that reads
// a ratio not yet stored takes the test. The draws are the same on every
// thread count and every platform. The memory is zeroed by the system as it
// is first touched, so counts the tries never reach cost none.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "simulate/binomial_distribution.h"

namespace raffle {

class DrawMemo {
public:
    // Rejection rows whose window would pass this many counts keep nothing.
    static constexpr std::int32_t MAX_RATIOS = 8192;
    static constexpr std::int32_t MAX_PROBABILITIES = 64;

    DrawMemo() = default;  // keeps nothing
    explicit DrawMemo(const BinomialDraw& row);

    // The values kept or to be kept: 0 when none; and their memory.
    std::int32_t entries() const { return entries_; }
    std::size_t bytes() const {
        return static_cast<std::size_t>(entries_) * (probabilities_ ? sizeof(double) : sizeof(float));
    }
    static constexpr std::size_t MAX_BYTES = MAX_RATIOS * sizeof(float);

    // Inversion: f(k) for k < entries().
    double probability(std::int32_t k) const { return probabilities_[static_cast<std::size_t>(k)]; }

    // Rejection: whether a try with hat height hat takes k, as
    // rejection_takes(row, k, hat) (binomial_distribution.h). row is the row the memo was made for.
    bool takes(const BinomialDraw& row, std::int32_t k, double hat) const;

private:
    struct FreeMemory {
        void operator()(void* p) const { std::free(p); }
    };
    std::int32_t first_ = 0;  // rejection: the count of the first ratio
    std::int32_t entries_ = 0;
    std::unique_ptr<double[], FreeMemory> probabilities_;
    std::unique_ptr<float[], FreeMemory> ratios_;  // 0: not yet known; -1: always the test
};

}  // namespace raffle
