/*
 * Works out what a list of hypotheses means for a run: the null points the counts are drawn under,
 * where each hypothesis starts in the classic sequence, and the value of each statistic for a
 * replicate's fit. The places in the sequence rest on stretches_of, which joins only neighbours
 * with the same stretch number, so they suit a list in which hypotheses_fault finds nothing. The
 * functions share no state and depend on their arguments alone.
 */
#include "replicate/hypothesis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "estimate/deterministic_math.h"
#include "estimate/fit_boundary.h"
#include "estimate/free_fit.h"

namespace raffle {

const char* statistic_name(Statistic statistic) {
    switch (statistic) {
        case Statistic::r: return "r";
        case Statistic::t: return "t";
        case Statistic::likelihood_ratio: return "likelihood_ratio";
        case Statistic::fit_class: return "fit_class";
        case Statistic::deviance: return "deviance";
        case Statistic::pearson: return "pearson";
        case Statistic::t_by_class: return "t_by_class";
    }
    return "unknown";
}

// Must name each statistic whose case in replicate_statistic reads the terms. The deviance is
// absent because it comes from the ratio already held in the estimates.
bool statistic_needs_terms(Statistic statistic) {
    return statistic == Statistic::likelihood_ratio || statistic == Statistic::fit_class ||
           statistic == Statistic::pearson || statistic == Statistic::t_by_class;
}

double pearson_chi_square(const LogLikelihoodTerms& terms, double r, double t) {
    constexpr double INFINITE = std::numeric_limits<double>::infinity();
    const LikelihoodModel& model = *terms.model;
    // Written as a negated comparison so that a NaN r is caught as well as zero and negative ones,
    // before the logarithm is taken.
    if (!(r > 0.0) || !std::isfinite(r) || !std::isfinite(t)) return INFINITE;
    const double log_r = deterministic_log(r);
    double pearson = 0.0;
    for (std::size_t i = 0; i < model.summed_rows().size(); ++i) {
        const double n = model.trials()[i];
        // At t = 0 this is p = 1 / (1 + r): r = 3 gives p = 0.25, so 4 successes in 8 trials leave
        // a residual of 2 against a variance of 1.5 and add 2.67.
        const LogisticProbabilities pr = logistic_probabilities(t * model.log_ratio()[i] - log_r);
        const double residual = terms.successes[i] - n * pr.p;
        const double variance = n * pr.p * pr.q;
        // A NaN probability fails this test and then counts as a nonzero residual, so it too ends
        // at infinity.
        if (variance > 0.0)
            pearson += residual * residual / variance;
        else if (residual != 0.0)
            return INFINITE;
    }
    return pearson;
}

double replicate_statistic(Statistic statistic, const LikelihoodModel& model, const Estimates& estimates,
                           const LogLikelihoodTerms& terms) {
    switch (statistic) {
        case Statistic::r: return estimates.r;
        case Statistic::t: return estimates.t;
        case Statistic::likelihood_ratio: {
            // ln L - ln L_sat at (r0, t0) of the same counts.
            const DataSet& data = model.data();
            // Taken at the data set's own null, whichever hypothesis the counts were drawn under.
            // Both ratios are relative to ln L_sat, which cancels: -1.5 at the fit and -4 at the
            // null give 5.
            const double null_ratio = log_likelihood_ratio(terms, data.r0, data.t0);
            return 2.0 * (estimates.log_likelihood_ratio - null_ratio);
        }
        case Statistic::fit_class: return static_cast<double>(fit_class(model, terms));
        case Statistic::deviance: {
            // A sum of terms of zero or more, which rounding can leave just
            // below 0; undefined, as large as any (as pearson_chi_square).
            const double deviance = -2.0 * estimates.log_likelihood_ratio;
            // The NaN test is needed because std::max(0.0, NaN) returns 0, which would pass an
            // undefined deviance off as a perfect fit.
            return std::isnan(deviance) ? std::numeric_limits<double>::infinity() : std::max(0.0, deviance);
        }
        case Statistic::pearson: return pearson_chi_square(terms, estimates.r, estimates.t);
        case Statistic::t_by_class:
            switch (fit_class(model, terms)) {
                case FitClass::at_zero: return -std::numeric_limits<double>::infinity();
                case FitClass::separated: return std::numeric_limits<double>::infinity();
                case FitClass::interior: return estimates.t;
            }
            return estimates.t;
    }
    return 0.0;
}

// The ratio only rises towards the maximum, so each bound moves one way: with a rise of 0.1, a
// likelihood ratio of 5 lies in 5 to 5.2 and a deviance of 5 in 4.8 to 5.
StatisticRange stopped_statistic_range(Statistic statistic, double value, const StoppedFitBounds& bounds) {
    switch (statistic) {
        case Statistic::r: return {std::min(value, bounds.r_low), std::max(value, bounds.r_high)};
        case Statistic::t: return {std::min(value, bounds.t_low), std::max(value, bounds.t_high)};
        case Statistic::likelihood_ratio: return {value, value + 2.0 * bounds.ratio_rise};
        // From the counts alone, whichever point the fit stopped at.
        case Statistic::fit_class: return {value, value};
        // 2 (ln L_sat - ln L): lower at the maximum by twice the rise still possible.
        case Statistic::deviance: return {std::max(0.0, value - 2.0 * bounds.ratio_rise), value};
        // Pearson's X^2 has no bound from the likelihood's.
        case Statistic::pearson: return {0.0, std::numeric_limits<double>::infinity()};
        // A class from the counts; t within its bounds otherwise.
        case Statistic::t_by_class:
            // An infinite value marks a boundary class, which the counts alone decide, so stopping
            // early cannot have changed it.
            if (std::isinf(value)) return {value, value};
            return {std::min(value, bounds.t_low), std::max(value, bounds.t_high)};
    }
    return {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
}

// Walks the enum's values in order, so the result does not depend on the order in which the set
// was written.
std::vector<Statistic> KeptStatistics::list() const {
    std::vector<Statistic> kept;
    for (std::size_t i = 0; i < STATISTIC_COUNT; ++i)
        if (has(static_cast<Statistic>(i))) kept.push_back(static_cast<Statistic>(i));
    return kept;
}

// The sums are held in double and only the quotient is rounded to float: 30 failures and 10
// successes give 3. With no successes the quotient is not finite.
float free_r_at_zero(const DataSet& data) {
    double successes = 0.0;
    double failures = 0.0;
    for (const DataRow& row : data.rows) {
        successes += row.a;
        failures += row.b;
    }
    return static_cast<float>(failures / successes);
}

// Under the best-r rule the r and t held in the null are ignored.
NullHypothesis null_point(const HypothesisNull& null, const DataSet& data) {
    if (null.rule == NullRule::best_r_at_zero_t) return {free_r_at_zero(data), 0.0};
    return {null.r, null.t};
}

std::vector<NullHypothesis> hypothesis_nulls(std::span<const Hypothesis> hypotheses, const DataSet& data) {
    std::vector<NullHypothesis> nulls;
    for (const Hypothesis& hypothesis : hypotheses) nulls.push_back(null_point(hypothesis.null, data));
    return nulls;
}

std::optional<std::size_t> hypothesis_index(std::span<const Hypothesis> hypotheses, std::string_view name) {
    for (std::size_t i = 0; i < hypotheses.size(); ++i)
        if (hypotheses[i].name == name) return i;
    return std::nullopt;
}

// Returns the first fault met, going through the list in order; an empty list has none. Requiring
// stretch numbers not to fall also keeps equal ones together: 0, 1, 0 fails at the third.
std::optional<std::string> hypotheses_fault(std::span<const Hypothesis> hypotheses) {
    std::set<std::string> names;
    std::set<std::uint32_t> numbers;
    for (std::size_t i = 0; i < hypotheses.size(); ++i) {
        const Hypothesis& hypothesis = hypotheses[i];
        if (!names.insert(hypothesis.name).second) return "the hypothesis name " + hypothesis.name + " repeats";
        if (!numbers.insert(hypothesis.stream.number).second)
            return "the stream number " + std::to_string(hypothesis.stream.number) + " repeats";
        if (hypothesis.kept.bits == 0) return "the hypothesis " + hypothesis.name + " keeps nothing";
        // Stretches in order, each one's hypotheses together.
        if (i > 0 && hypothesis.stream.stretch < hypotheses[i - 1].stream.stretch)
            return "the stretch of " + hypothesis.name + " comes after a higher one";
    }
    return std::nullopt;
}

// Stretch numbers 0, 0, 1 give {0, 2} and {2, 1}. Only the previous hypothesis is compared, so a
// number that returned later would start a new stretch.
std::vector<Stretch> stretches_of(std::span<const Hypothesis> hypotheses) {
    std::vector<Stretch> stretches;
    for (std::size_t i = 0; i < hypotheses.size(); ++i) {
        if (i > 0 && hypotheses[i].stream.stretch == hypotheses[i - 1].stream.stretch)
            ++stretches.back().count;
        else
            stretches.push_back({i, 1});
    }
    return stretches;
}

std::size_t largest_stretch(std::span<const Hypothesis> hypotheses) {
    std::size_t largest = 0;
    for (const Stretch& stretch : stretches_of(hypotheses)) largest = std::max(largest, stretch.count);
    return largest;
}

// With stretches 0, 0, 1, 100 draws a simulation, 1000 replicates and a start of 0, index 1 starts
// at 100 with stride 200, and index 2 starts at 2 * 100 * 1000 = 200000 with stride 100.
NullStream hypothesis_stream(std::span<const Hypothesis> hypotheses, std::size_t index, std::uint64_t simulation_draws,
                             int replicates, std::uint64_t classic_start) {
    // A negative count would become a huge unsigned number and throw off the start of each later
    // stretch.
    const auto run_replicates = static_cast<std::uint64_t>(std::max(0, replicates));
    std::uint64_t first = classic_start;  // of the stretch; wraps as the 32-bit state does
    for (const Stretch& stretch : stretches_of(hypotheses)) {
        // Earlier stretches have already been passed, so the upper end alone shows that the index
        // lies in this one.
        if (index < stretch.first + stretch.count) {
            const std::uint64_t place = index - stretch.first;
            return {hypotheses[index].stream.number, first + place * simulation_draws,
                    stretch.count * simulation_draws};
        }
        first += stretch.count * simulation_draws * run_replicates;
    }
    // An index past the end of the list, or an empty list, gives a default stream.
    return {};
}

// Counts through list(), so the total matches what a loop over each hypothesis's kept statistics
// visits.
std::size_t kept_sample_count(std::span<const Hypothesis> hypotheses) {
    std::size_t count = 0;
    for (const Hypothesis& hypothesis : hypotheses) count += hypothesis.kept.list().size();
    return count;
}

}  // namespace raffle
