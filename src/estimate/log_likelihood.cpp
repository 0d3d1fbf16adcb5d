/*
 * Evaluates the model's log-likelihood for given counts in two phases. Building the model sorts
 * the data rows into those for the deviance sum and those with a zero quantity, and tabulates
 * logarithms; prepare_log_likelihood then fills the terms of one fit in the same row order, and
 * must run before a ratio is asked for. A ratio goes through the deviance sum where r and t allow
 * it, and otherwise, or when that sum is not finite, through a row-by-row sum. Zero-quantity rows
 * are added separately on both paths. The terms point to the model and the model to the data set,
 * so each must outlive its user.
 */
#include "estimate/log_likelihood.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "estimate/deterministic_math.h"

namespace raffle {

namespace {

constexpr int LOG_FACTORIAL_TABLE_SIZE = 1024;

// Counts up to this size have their logarithm in the model's table (at most
// 8 MB); larger ones are computed when needed.
constexpr std::int32_t LOG_TABLE_LIMIT = 1 << 20;

// ln m! for m below the table size, summed with a compensation term so that
// the table is accurate to the last bit or so.
const std::array<double, LOG_FACTORIAL_TABLE_SIZE>& log_factorial_table() {
    static const std::array<double, LOG_FACTORIAL_TABLE_SIZE> table = [] {
        std::array<double, LOG_FACTORIAL_TABLE_SIZE> values{};
        double sum = 0.0;
        double compensation = 0.0;
        for (int m = 1; m < LOG_FACTORIAL_TABLE_SIZE; ++m) {
            const double term = deterministic_log(static_cast<double>(m));
            const double next = sum + term;
            // Subtracting the larger operand first recovers what the addition rounded away. The
            // lost parts gather in compensation and join only the stored value, never the running
            // sum. Entry 0 keeps its initial 0, which is ln 0!.
            compensation += std::fabs(sum) >= std::fabs(term) ? (sum - next) + term : (term - next) + sum;
            sum = next;
            values[static_cast<std::size_t>(m)] = sum + compensation;
        }
        return values;
    }();
    return table;
}

// Which of the direct form's special cases a row with a zero quantity meets.
double zero_quantity_probability(double x, double y, double r, double t) {
    if (std::isnan(r) || std::isnan(t)) return NAN;
    // Must come before the tests on x and y: with t = 0 both powers are 1 even for a zero
    // quantity, so r = 3 gives 0.25 in such a row.
    if (t == 0.0) return 1.0 / (1.0 + r);
    if (x == 0.0 && y == 0.0) return NAN;
    if (x == 0.0) return r > 0.0 ? 0.0 : NAN;
    return std::isinf(r) ? NAN : 1.0;
}

// k ln p + (n - k) ln(1 - p), with 0 ln 0 = 0.
double binomial_log_term(double n, double k, double log_p, double log_q) {
    // The guards keep 0 times an infinite logarithm from turning the sum into NaN; a positive
    // count on an impossible outcome still gives -infinity.
    double term = 0.0;
    if (k > 0.0) term += k * log_p;
    if (n - k > 0.0) term += (n - k) * log_q;
    return term;
}

// k ln(n / k) + (n - k) ln(n / (n - k)), with 0 ln 0 = 0: minus the row's
// binomial log-probability, coefficient left out, at p = k / n.
double saturated_term(const LikelihoodModel& model, std::int32_t n, std::int32_t k) {
    // For n = 4 and k = 1 this is ln 4 + 3 ln(4 / 3) = 1.386 + 0.863 = 2.249.
    if (n <= 0) return 0.0;
    const double log_n = model.log_of(n);
    double term = 0.0;
    if (k > 0) term += static_cast<double>(k) * (log_n - model.log_of(k));
    if (n - k > 0) term += static_cast<double>(n - k) * (log_n - model.log_of(n - k));
    return term;
}

double zero_rows_log_ratio(const LogLikelihoodTerms& terms, double r, double t) {
    const LikelihoodModel& model = *terms.model;
    double sum = 0.0;
    for (std::size_t i = 0; i < model.zero_quantity_rows().size(); ++i) {
        const DataRow& row = model.data().rows[static_cast<std::size_t>(model.zero_quantity_rows()[i])];
        const double p = zero_quantity_probability(row.x, row.y, r, t);
        // Rows without trials reach this test too: they add nothing to the sum, but an undefined p
        // in one of them still makes the whole ratio NaN.
        if (std::isnan(p)) return NAN;
        sum += binomial_log_term(row.n, terms.zero_successes[i], deterministic_log(p), deterministic_log(1.0 - p)) +
               terms.zero_saturated[i];
    }
    return sum;
}

// Row by row, for parameters at which z can be infinite.
double careful_log_ratio(const LogLikelihoodTerms& terms, double r, double t) {
    const LikelihoodModel& model = *terms.model;
    const double log_r = deterministic_log(r);
    double sum = 0.0;
    for (std::size_t i = 0; i < model.summed_rows().size(); ++i) {
        const double log_ratio = model.log_ratio()[i];
        // With x = y the ratio to any power is 1, so the shift is 0 even for an infinite t, where
        // the plain product would be NaN.
        const double shift = log_ratio == 0.0 ? 0.0 : t * log_ratio;
        const double z = shift - log_r;
        // Happens when shift and ln r are infinities of the same sign, whose difference has no
        // value.
        if (std::isnan(z)) return NAN;
        sum += binomial_log_term(model.trials()[i], terms.successes[i], -deterministic_softplus(-z),
                                 -deterministic_softplus(z)) +
               terms.saturated[i];
    }
    return sum + zero_rows_log_ratio(terms, r, t);
}

}  // namespace

double log_factorial(std::int32_t m) {
    // A negative m is read as 0 and gives 0, which also keeps the index inside the table.
    if (m < LOG_FACTORIAL_TABLE_SIZE) return log_factorial_table()[static_cast<std::size_t>(m < 0 ? 0 : m)];
    // Stirling's series for ln Gamma(v) at v = m + 1; beyond the table its
    // truncation error is far below the rounding of the result.
    const double v = static_cast<double>(m) + 1.0;
    const double inverse = 1.0 / v;
    const double inverse_square = inverse * inverse;
    // The nested form of 1/(12v) - 1/(360v^3) + 1/(1260v^5); the constant in the next line is half
    // of ln(2 pi).
    const double series = inverse * (1.0 / 12.0 - inverse_square * (1.0 / 360.0 - inverse_square * (1.0 / 1260.0)));
    return (v - 0.5) * deterministic_log(v) - v + 0.91893853320467274178 + series;
}

double log_binomial_coefficient(std::int32_t n, std::int32_t k) {
    if (k <= 0 || k >= n) return 0.0;
    return log_factorial(n) - log_factorial(k) - log_factorial(n - k);
}

LikelihoodModel::LikelihoodModel(const DataSet& data) : data_(&data) {
    std::int32_t largest_total = 0;
    for (int i = 0; i < data.row_count(); ++i) {
        const DataRow& row = data.rows[static_cast<std::size_t>(i)];
        if (row.n > largest_total) largest_total = row.n;
        // Tested before the trials, so a zero-quantity row is recorded even with n = 0, and no
        // zero reaches the division below.
        if (row.x == 0.0f || row.y == 0.0f) {
            zero_quantity_rows_.push_back(i);
            continue;
        }
        if (row.n <= 0) continue;  // a factor of 1 wherever p is a number
        summed_rows_.push_back(i);
        log_ratio_.push_back(deterministic_log(static_cast<double>(row.x) / static_cast<double>(row.y)));
        trials_.push_back(row.n);
    }
    std::unordered_map<std::uint64_t, int> ratio_index;
    for (const double log_ratio : log_ratio_) {
        // Ratios are compared by their bits. The size is read before the insertion, so a new ratio
        // gets the next free index: ratios a, b, a give the distinct values a, b and the row
        // indices 0, 1, 0.
        const auto [found, added] =
            ratio_index.try_emplace(std::bit_cast<std::uint64_t>(log_ratio), static_cast<int>(ratio_index.size()));
        if (added) distinct_log_ratio_.push_back(log_ratio);
        ratio_of_row_.push_back(found->second);
    }
    // One entry more than the largest total, so that total can be looked up itself: 50 gives 51
    // entries, with entry 0 unused. The comparison also keeps the + 1 from overflowing.
    const std::int32_t table_size = largest_total < LOG_TABLE_LIMIT ? largest_total + 1 : LOG_TABLE_LIMIT;
    log_table_.resize(static_cast<std::size_t>(table_size));
    for (std::int32_t m = 1; m < table_size; ++m)
        log_table_[static_cast<std::size_t>(m)] = deterministic_log(static_cast<double>(m));
}

double LikelihoodModel::log_of(std::int32_t m) const {
    // Table and direct call use the same function, so a count has the same logarithm to the bit on
    // either path.
    if (m > 0 && static_cast<std::size_t>(m) < log_table_.size()) return log_table_[static_cast<std::size_t>(m)];
    return deterministic_log(static_cast<double>(m));
}

// A view into the vectors of the model and of these terms; take it anew after the terms are
// prepared again, since resizing may move their storage.
DevianceRows LogLikelihoodTerms::deviance_rows() const {
    return {model->log_ratio().data(), model->trials().data(), successes.data(),
            failures.data(),           saturated.data(),       static_cast<int>(model->summed_rows().size())};
}

namespace {

// log_binomial_coefficient, reading the table it would read without a call
// for each factorial where n is in it.
double log_binomial_coefficient_from(const std::array<double, LOG_FACTORIAL_TABLE_SIZE>& table, std::int32_t n,
                                     std::int32_t k) {
    if (k <= 0 || k >= n) return 0.0;
    // With 0 < k < n, both k and n - k are below n, so this one test covers all three lookups.
    if (n < LOG_FACTORIAL_TABLE_SIZE)
        return table[static_cast<std::size_t>(n)] - table[static_cast<std::size_t>(k)] -
               table[static_cast<std::size_t>(n - k)];
    return log_binomial_coefficient(n, k);
}

}  // namespace

// k must hold one count for each data row, those without trials included, since it is indexed by
// data row.
void prepare_log_likelihood(const LikelihoodModel& model, std::span<const std::int32_t> k, LogLikelihoodTerms& terms) {
    const std::array<double, LOG_FACTORIAL_TABLE_SIZE>& factorials = log_factorial_table();
    const DataSet& data = model.data();
    terms.model = &model;
    terms.successes.resize(model.summed_rows().size());
    terms.failures.resize(model.summed_rows().size());
    terms.saturated.resize(model.summed_rows().size());
    terms.zero_successes.resize(model.zero_quantity_rows().size());
    terms.zero_saturated.resize(model.zero_quantity_rows().size());
    // Row by row in data order, as the two sums below are formed.
    double log_coefficients = 0.0;
    double saturated_total = 0.0;
    std::size_t summed = 0;
    std::size_t zero = 0;
    for (int i = 0; i < data.row_count(); ++i) {
        const auto row = static_cast<std::size_t>(i);
        const std::int32_t n = data.rows[row].n;
        const double saturated = saturated_term(model, n, k[row]);
        log_coefficients += log_binomial_coefficient_from(factorials, n, k[row]);
        saturated_total += saturated;
        // Both index lists ascend, so comparing i with the next entry of each is enough. With row
        // 1 lacking trials and row 2 having a zero quantity, rows 0 and 3 fill summed slots 0 and
        // 1, and row 2 fills zero slot 0. Row 1 matches neither list and has added 0 to both sums.
        if (zero < model.zero_quantity_rows().size() && model.zero_quantity_rows()[zero] == i) {
            terms.zero_successes[zero] = k[row];
            terms.zero_saturated[zero] = saturated;
            ++zero;
        } else if (summed < model.summed_rows().size() && model.summed_rows()[summed] == i) {
            terms.successes[summed] = k[row];
            terms.failures[summed] = n - k[row];
            terms.saturated[summed] = saturated;
            ++summed;
        }
    }
    terms.log_reference = log_coefficients - saturated_total;
}

double log_likelihood_ratio_from_sum(const LogLikelihoodTerms& terms, double r, double t, double deviance_sum) {
    const double ratio = -deviance_sum;
    // An infinite or NaN sum is not taken as the answer: the rows are summed again with zero
    // counts skipped, which can still give a finite value.
    if (std::isfinite(ratio)) return ratio + zero_rows_log_ratio(terms, r, t);
    return careful_log_ratio(terms, r, t);
}

double log_likelihood_ratio(const LogLikelihoodTerms& terms, double r, double t) {
    // The signs are dropped before the path is chosen, because both paths and the zero-quantity
    // cases expect absolute values.
    r = std::fabs(r);
    t = std::fabs(t);
    if (std::isnan(r) || std::isnan(t)) return NAN;
    if (evaluated_by_deviance_sum(r, t))
        return log_likelihood_ratio_from_sum(terms, r, t,
                                             binomial_deviance_sum(terms.deviance_rows(), t, deterministic_log(r)));
    return careful_log_ratio(terms, r, t);
}

double log_likelihood(const LikelihoodModel& model, std::span<const std::int32_t> k, double r, double t) {
    // The terms are built afresh on each call; to evaluate many points for the same counts,
    // prepare them once and call log_likelihood_ratio.
    LogLikelihoodTerms terms;
    prepare_log_likelihood(model, k, terms);
    return log_likelihood_ratio(terms, r, t) + terms.log_reference;
}

}  // namespace raffle
