#include "replicate/sample_sort.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "replicate/heap_sort.h"

namespace raffle {

namespace {

// No NaN, and the zeros (if any) all of one sign.
bool every_order_has_the_same_bits(std::uint32_t count, const double* values) {
    bool positive_zero = false;
    bool negative_zero = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const double value = values[i];
        if (std::isnan(value)) return false;
        if (value == 0.0) (std::signbit(value) ? negative_zero : positive_zero) = true;
    }
    return !(positive_zero && negative_zero);
}

constexpr std::uint64_t SIGN = std::uint64_t{1} << 63;

// A key whose unsigned order is the order of the doubles (NaNs aside): the
// sign bit set on numbers from +0 up, every bit flipped below -0.
std::uint64_t key_of(std::uint64_t bits) { return (bits & SIGN) != 0 ? ~bits : bits | SIGN; }
std::uint64_t bits_of(std::uint64_t key) { return (key & SIGN) != 0 ? key & ~SIGN : ~key; }

// Digits of 11 bits, six passes at most, five where the top bits (the sign
// and most of the exponent) are all alike: fewer passes than bytes take, with
// a count table of 2^11 entries that stays in the first-level cache (the
// times by digit width: doc/run_timeline.md, bench/sort_bench.cpp).
constexpr int DIGIT_BITS = 11;
constexpr int DIGITS = (64 + DIGIT_BITS - 1) / DIGIT_BITS;
constexpr std::size_t BUCKETS = std::size_t{1} << DIGIT_BITS;

// The keys are kept in the doubles' own storage, read and written through
// memcpy, so that the sort needs one more array, not two.
std::uint64_t load(const double* at) {
    std::uint64_t bits;
    std::memcpy(&bits, at, sizeof bits);
    return bits;
}
void store(double* at, std::uint64_t bits) { std::memcpy(at, &bits, sizeof bits); }

std::size_t digit_of(std::uint64_t key, int digit) {
    return static_cast<std::size_t>((key >> (digit * DIGIT_BITS)) & (BUCKETS - 1));
}

// Least significant digit first, each pass a stable counting sort, leaving
// out the passes where every key has the same digit. False, the values
// untouched, when there is no memory for the spare array.
bool radix_sort(std::uint32_t count, double* values) {
    // Written before it is read: left unfilled.
    const std::unique_ptr<double[]> spare(new (std::nothrow) double[count]);
    if (!spare) return false;
    std::array<std::array<std::uint32_t, BUCKETS>, DIGITS> counts{};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t key = key_of(load(values + i));
        store(values + i, key);
        for (int digit = 0; digit < DIGITS; ++digit) ++counts[static_cast<std::size_t>(digit)][digit_of(key, digit)];
    }
    double* from = values;
    double* to = spare.get();
    for (int digit = 0; digit < DIGITS; ++digit) {
        auto& starts = counts[static_cast<std::size_t>(digit)];
        if (starts[digit_of(load(from), digit)] == count) continue;
        std::uint32_t start = 0;
        for (std::uint32_t& bucket : starts) {
            const std::uint32_t in_bucket = bucket;
            bucket = start;
            start += in_bucket;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t key = load(from + i);
            store(to + starts[digit_of(key, digit)]++, key);
        }
        std::swap(from, to);
    }
    for (std::uint32_t i = 0; i < count; ++i) store(values + i, bits_of(load(from + i)));
    return true;
}

}  // namespace

void sort_sample(std::uint32_t count, double* values) {
    if (count < 2) return;
    // Where the radix sort cannot have its spare array, heapsort needs none
    // and gives the same bits.
    if (!every_order_has_the_same_bits(count, values) || !radix_sort(count, values)) heap_sort(count, values);
}

}  // namespace raffle
