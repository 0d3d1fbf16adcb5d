// The hypotheses a run draws its replicates under, as data: the replicate
// engine (replicate/reference_samples.h) takes a list of them and returns
// samples indexed by it, and everything that depends on which hypotheses a
// run draws (the sort, the processes' exchange, the memory plan, the blocks'
// cost, the choice of random source, the tests and the reports) loops over
// the list. Each hypothesis is
//   name    fixed, such as "inputted"; the tests name the hypothesis they read;
//   null    the (r, t) its counts are drawn under: given, or r at its best at
//           t = 0 for the data set, r~ = sum b / sum a (where every row has
//           p = 1 / (1 + r)), in single precision as the data's nulls are held;
//   stream  where its draws lie in the run's random numbers: with the precise
//           source, its stream number (its own in the run); with the classic
//           source, its stretch of the one sequence;
//   kept    what it keeps of each replicate's fit, one sample per statistic.
//
// The classic sequence, D the draws of one simulation (one per trial) and R
// the replicates: consecutive hypotheses of the list with the same stretch
// number take turns replicate by replicate, in list order, so that with H of
// them the k-th (from 0) starts at first + k D with stride H D; each stretch
// starts after every draw of the stretches before it, first = the sum of
// their H D R. So a stretch added after the others leaves their draws as
// they were, and hypotheses that share a stretch draw the counts of one
// source running on from replicate to replicate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "estimate/fit.h"
#include "estimate/log_likelihood.h"
#include "estimate/stopped_fit.h"
#include "simulate/generator_choice.h"
#include "simulate/null_draws.h"

namespace raffle {

// What a hypothesis can keep of each replicate's fit. A later statistic (a
// replicate's deviance or Pearson X^2, a class of where its fit ended) is one
// more value here and one more case of replicate_statistic; its samples then
// come, sort, travel between processes and count in the memory plan as these
// do.
enum class Statistic : std::uint8_t {
    r,                 // r_hat
    t,                 // t_hat
    likelihood_ratio,  // 2 (ln L(r_hat, t_hat) - ln L(r0, t0)), (r0, t0) the data set's null: the joint test's
    fit_class,         // where the maximum of the counts lies, a FitClass as a number (estimate/fit_boundary.h)
    deviance,          // 2 (ln L_sat - ln L(r_hat, t_hat)): the residual deviance at the replicate's own fit
    pearson,           // Pearson's X^2 at the replicate's own fit (pearson_chi_square)
    // t_hat, or where the maximum lies at a boundary of t its class's place
    // at an end: -infinity at t = 0, +infinity separated (the power's
    // judging of each data set drawn under an alternative by its class)
    t_by_class,
};
inline constexpr std::size_t STATISTIC_COUNT = 7;

// A short fixed name: "r", "t", "likelihood_ratio", "fit_class", "deviance", "pearson".
const char* statistic_name(Statistic statistic);

// Whether the statistic needs the likelihood terms of the replicate's counts
// beside its estimates.
bool statistic_needs_terms(Statistic statistic);

// The statistic of one replicate's fit: its estimates and the terms of its
// counts (prepare_log_likelihood), over the model.
double replicate_statistic(Statistic statistic, const LikelihoodModel& model, const Estimates& estimates,
                           const LogLikelihoodTerms& terms);

// Pearson's X^2 = sum (k - n p)^2 / (n p (1 - p)) of the counts in `terms`
// over the rows with trials and positive quantities, p the model's at (r, t).
// A row whose p is 0 or 1 adds 0 where its count is what p says and
// +infinity otherwise; where p is undefined (an estimate not finite) the
// statistic is +infinity, as large as any, so that a replicate with no
// value never makes a goodness-of-fit p smaller.
double pearson_chi_square(const LogLikelihoodTerms& terms, double r, double t);

// Where the statistic of a fit that the evaluation limit stopped, `value`
// as kept, may lie at the fit's maximum (estimate/stopped_fit.h): r and t
// within their bounds (or at the value), the likelihood ratio from its value
// up to its value plus twice the rise still possible. Ends may be infinite.
struct StatisticRange {
    double low = 0.0;
    double high = 0.0;
};
StatisticRange stopped_statistic_range(Statistic statistic, double value, const StoppedFitBounds& bounds);

// A set of statistics, kept in Statistic's order.
struct KeptStatistics {
    std::uint8_t bits = 0;

    constexpr KeptStatistics() = default;
    constexpr KeptStatistics(std::initializer_list<Statistic> statistics) {
        for (const Statistic statistic : statistics)
            bits |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(statistic));
    }
    constexpr bool has(Statistic statistic) const { return ((bits >> static_cast<unsigned>(statistic)) & 1u) != 0; }
    // The statistics kept, in order.
    std::vector<Statistic> list() const;

    friend bool operator==(KeptStatistics, KeptStatistics) = default;
};

enum class NullRule : std::uint8_t {
    given,             // (r, t) as held
    best_r_at_zero_t,  // (r~, 0) for the data set
};

struct HypothesisNull {
    NullRule rule = NullRule::given;
    double r = 1.0;  // given: the null's r and t
    double t = 0.0;

    friend bool operator==(const HypothesisNull&, const HypothesisNull&) = default;
};

inline constexpr HypothesisNull given_null(double r, double t) { return {NullRule::given, r, t}; }
inline constexpr HypothesisNull best_r_at_zero_t() { return {NullRule::best_r_at_zero_t, 0.0, 0.0}; }

struct HypothesisStream {
    std::uint32_t number = 0;   // precise: the stream; distinct among a run's hypotheses
    std::uint32_t stretch = 0;  // classic: the stretch of the sequence (above)

    friend bool operator==(HypothesisStream, HypothesisStream) = default;
};

struct Hypothesis {
    std::string name;
    HypothesisNull null;
    HypothesisStream stream;
    KeptStatistics kept;

    friend bool operator==(const Hypothesis&, const Hypothesis&) = default;
};

// r~, the maximum-likelihood r at t = 0, where every row has p = 1 / (1 + r):
// sum b / sum a over all rows, in single precision as the nulls are held.
float free_r_at_zero(const DataSet& data);

// The (r, t) the hypothesis's counts are drawn under, for the data set.
NullHypothesis null_point(const HypothesisNull& null, const DataSet& data);

// Each hypothesis's null point, in list order.
std::vector<NullHypothesis> hypothesis_nulls(std::span<const Hypothesis> hypotheses, const DataSet& data);

// The place of the hypothesis's name in the list; none when absent.
std::optional<std::size_t> hypothesis_index(std::span<const Hypothesis> hypotheses, std::string_view name);

// What is wrong with a list the engine could not draw, in a sentence
// without its end: names or stream numbers that repeat, a stretch whose
// hypotheses are not next to each other or that comes before a stretch of a
// lower number, a hypothesis that keeps nothing; none for a sound list.
std::optional<std::string> hypotheses_fault(std::span<const Hypothesis> hypotheses);

// The list's stretches in order: for each, its first hypothesis and their
// count (consecutive hypotheses with one stretch number).
struct Stretch {
    std::size_t first = 0;
    std::size_t count = 0;
};
std::vector<Stretch> stretches_of(std::span<const Hypothesis> hypotheses);

// The most hypotheses that share one stretch: the fits one replicate of the
// largest phase makes.
std::size_t largest_stretch(std::span<const Hypothesis> hypotheses);

// Where hypothesis `index` of the list draws, with `simulation_draws` the
// draws of one simulation and `replicates` those of the run (above); the
// list's first stretch starts at the classic sequence's draw `classic_start`.
NullStream hypothesis_stream(std::span<const Hypothesis> hypotheses, std::size_t index, std::uint64_t simulation_draws,
                             int replicates, std::uint64_t classic_start = 0);

// The samples the list keeps: the sum of its hypotheses' statistics kept.
std::size_t kept_sample_count(std::span<const Hypothesis> hypotheses);

}  // namespace raffle
