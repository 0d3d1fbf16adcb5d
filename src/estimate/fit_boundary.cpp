#include "estimate/fit_boundary.h"

#include <cmath>
#include <limits>

namespace raffle {

namespace {

constexpr double INFINITE = std::numeric_limits<double>::infinity();
constexpr double ROUNDING_FACTOR = 16.0 * std::numeric_limits<double>::epsilon();

}  // namespace

const char* fit_class_name(FitClass fit_class) {
    switch (fit_class) {
        case FitClass::interior: return "interior";
        case FitClass::at_zero: return "at_zero";
        case FitClass::separated: return "separated";
    }
    return "unknown";
}

FitClass fit_class_of(CountRule rule) {
    switch (rule) {
        case CountRule::zero_quantity_at_zero:
        case CountRule::no_first_counts:
        case CountRule::no_second_counts:
        case CountRule::slope_at_zero: return FitClass::at_zero;
        case CountRule::separated: return FitClass::separated;
        case CountRule::interior: return FitClass::interior;
    }
    return FitClass::interior;
}

BoundaryRules::BoundaryRules(const LikelihoodModel& model)
    : model_(&model), identifiable_(model.distinct_log_ratio().size() >= 2) {
    const std::vector<double>& q = model.log_ratio();
    const std::vector<double>& n = model.trials();
    for (std::size_t i = 0; i < q.size(); ++i) {
        trials_ += n[i];
        trials_ratio_ += n[i] * q[i];
        slope_rounding_ += n[i] * (std::fabs(q[i]) + 1.0);
    }
    slope_rounding_ *= ROUNDING_FACTOR;
}

CountSetBoundary BoundaryRules::boundary_of(const LogLikelihoodTerms& terms) const {
    const LikelihoodModel& model = *model_;
    const DataSet& data = model.data();
    CountSetBoundary found;

    // Rows with a zero quantity: whether they leave the likelihood zero or
    // undefined for every t > 0.
    bool zero_beyond_t_zero = false;
    for (std::size_t i = 0; i < model.zero_quantity_rows().size(); ++i) {
        const DataRow& row = data.rows[static_cast<std::size_t>(model.zero_quantity_rows()[i])];
        const double k = terms.zero_successes[i];
        if ((row.x == 0.0f && row.y == 0.0f) || (row.x == 0.0f && k > 0.0) ||
            (row.y == 0.0f && k < static_cast<double>(row.n)))
            zero_beyond_t_zero = true;
        if (row.n > 0) {
            found.zero_successes += k;
            found.zero_trials += row.n;
        }
    }

    // The rows with positive quantities: sum k, sum c and sum k q in four
    // partial sums each (sum k is exact in any order), and the lowest log
    // ratio with a > 0 and the highest with b > 0.
    const std::vector<double>& q = model.log_ratio();
    const std::vector<double>& n = model.trials();
    const std::size_t rows = q.size();
    double successes_part[4] = {0.0, 0.0, 0.0, 0.0};
    double saturated_part[4] = {0.0, 0.0, 0.0, 0.0};
    double weighted_part[4] = {0.0, 0.0, 0.0, 0.0};
    double lowest_success_ratio = INFINITE;
    double highest_failure_ratio = -INFINITE;
    const auto add_row = [&](std::size_t i, std::size_t part) {
        const double k = terms.successes[i];
        successes_part[part] += k;
        saturated_part[part] += terms.saturated[i];
        weighted_part[part] += k * q[i];
        lowest_success_ratio = k > 0.0 && q[i] < lowest_success_ratio ? q[i] : lowest_success_ratio;
        highest_failure_ratio = terms.failures[i] > 0.0 && q[i] > highest_failure_ratio ? q[i] : highest_failure_ratio;
    };
    std::size_t first = 0;
    for (; first + 4 <= rows; first += 4)
        for (std::size_t part = 0; part < 4; ++part) add_row(first + part, part);
    for (std::size_t part = 0; first < rows; ++first, ++part) add_row(first, part);
    found.successes = (successes_part[0] + successes_part[1]) + (successes_part[2] + successes_part[3]);
    found.saturated = (saturated_part[0] + saturated_part[1]) + (saturated_part[2] + saturated_part[3]);
    found.failures = trials_ - found.successes;
    found.lowest_success_ratio = lowest_success_ratio;
    found.highest_failure_ratio = highest_failure_ratio;

    if (zero_beyond_t_zero) {
        found.rule = CountRule::zero_quantity_at_zero;
        return found;
    }
    if (found.successes == 0.0) {
        found.rule = CountRule::no_first_counts;
        return found;
    }
    if (found.failures == 0.0) {
        found.rule = CountRule::no_second_counts;
        return found;
    }
    if (highest_failure_ratio <= lowest_success_ratio) {
        found.rule = CountRule::separated;
        return found;
    }

    // S formed so and as slope_at_zero forms it differs from the exact sum
    // by at most some rows x eps sum n (|q| + 1) (the rounding of a sum of
    // that many terms, each at most n (|q| + 1)), that is rows / 16 rounding
    // bounds: beyond 4 (rows + 16) bounds from the bound, the two decide
    // alike; nearer, slope_at_zero's sum decides, with its bits.
    const double p = found.successes / trials_;
    double slope = ((weighted_part[0] + weighted_part[1]) + (weighted_part[2] + weighted_part[3])) - p * trials_ratio_;
    if (std::fabs(slope - slope_rounding_) <= 4.0 * (static_cast<double>(rows) + 16.0) * slope_rounding_) {
        slope = 0.0;
        for (std::size_t row = 0; row < rows; ++row) slope += (terms.successes[row] - n[row] * p) * q[row];
    }
    found.slope = slope;
    found.rule = slope <= slope_rounding_ ? CountRule::slope_at_zero : CountRule::interior;
    return found;
}

FitClass BoundaryRules::class_of(const LogLikelihoodTerms& terms) const {
    if (!identifiable_) return FitClass::interior;
    return fit_class_of(boundary_of(terms).rule);
}

FitClass fit_class(const LikelihoodModel& model, const LogLikelihoodTerms& terms) {
    return BoundaryRules(model).class_of(terms);
}

FitClass observed_fit_class(const DataSet& data) {
    const LikelihoodModel model(data);
    LogLikelihoodTerms terms;
    prepare_log_likelihood(model, observed_counts(data), terms);
    return fit_class(model, terms);
}

}  // namespace raffle
