/*
 * Builds a row's table in the constructor and answers rejection tries from it. Inversion
 * probabilities are complete once constructed; rejection ratios start at zero and are filled by
 * takes, which is const yet writes through an atomic reference. A failed allocation or too wide a
 * window leaves entries_ at 0, and takes then passes every try to the full test.
 */
#include "simulate/draw_memo.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "estimate/deterministic_math.h"

namespace raffle {

namespace {

constexpr double BELOW = 1.0 - 0x1p-20;
constexpr double ABOVE = 1.0 + 0x1p-20;

// Ratios below this are kept as -1: their float would lose precision.
constexpr double SMALLEST_KEPT = 0x1p-125;

static_assert(std::atomic_ref<float>::is_always_lock_free);

// g(k) as kept, from L = ln f(k) - ln f(m).
float kept_ratio(double log_ratio) {
    // The negated comparison also catches NaN, which could not be kept as a ratio.
    if (!(log_ratio <= 0.0)) return -1.0f;
    const double ratio = deterministic_exp_nonpositive(log_ratio);
    if (!(ratio >= SMALLEST_KEPT)) return -1.0f;
    return static_cast<float>(ratio);
}

}  // namespace

DrawMemo::DrawMemo(const BinomialDraw& row) {
    if (row.method == BinomialDraw::Method::inversion) {
        // The minimum is taken before adding 1, so the largest n cannot overflow: n = 10 gives 11
        // entries, n = 1000 gives 64.
        const std::int32_t entries = std::min(row.n, MAX_PROBABILITIES - 1) + 1;
        probabilities_.reset(static_cast<double*>(std::malloc(static_cast<std::size_t>(entries) * sizeof(double))));
        if (!probabilities_) return;
        double probability = row.first;
        for (std::int32_t k = 0; k < entries; ++k) {
            if (k > 0) probability = inversion_step(row, probability, k);
            probabilities_[static_cast<std::size_t>(k)] = probability;
        }
        entries_ = entries;
        return;
    }
    if (row.method != BinomialDraw::Method::rejection) return;
    const double spread = std::sqrt(row.np * row.nq / static_cast<double>(row.n));
    const double reach = std::ceil(10.0 * spread) + 8.0;
    const double first = std::max(0.0, static_cast<double>(row.mode) - reach);
    const double last = std::min(static_cast<double>(row.n), static_cast<double>(row.mode) + reach);
    // Compared as doubles, before the cast to an integer could go out of range. With n = 1000, np
    // = nq = 500 and mode 500, reach is 159 + 8 = 167 and the window 333..667 has 335 entries.
    if (!(last - first + 1.0 <= MAX_RATIOS)) return;
    const auto entries = static_cast<std::int32_t>(last - first + 1.0);
    // calloc: pages the tries never reach are never touched.
    ratios_.reset(static_cast<float*>(std::calloc(static_cast<std::size_t>(entries), sizeof(float))));
    if (!ratios_) return;
    first_ = static_cast<std::int32_t>(first);
    entries_ = entries;
}

bool DrawMemo::takes(const BinomialDraw& row, std::int32_t k, double hat) const {
    const std::int64_t index = static_cast<std::int64_t>(k) - first_;
    if (index < 0 || index >= entries_) return rejection_takes(row, k, hat);
    std::atomic_ref<float> slot(ratios_[static_cast<std::size_t>(index)]);
    const float ratio = slot.load(std::memory_order_relaxed);
    if (ratio > 0.0f) {
        const double kept = ratio;
        if (hat <= kept * BELOW) return true;
        if (hat >= kept * ABOVE) return false;
        return rejection_takes(row, k, hat);
    }
    if (ratio < 0.0f) return rejection_takes(row, k, hat);
    const double log_ratio = rejection_log_ratio(row, k);
    slot.store(kept_ratio(log_ratio), std::memory_order_relaxed);
    // The try that fills the slot is decided by the double, not by the rounded float just stored.
    return deterministic_log(hat) <= log_ratio;
}

}  // namespace raffle
