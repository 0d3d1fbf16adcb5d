// The fits the replicate engine asks for, through one narrow interface: a
// fitter takes count sets one after another from its caller (each filled
// into the span it is given and numbered) and tells each one's estimates,
// with the likelihood terms its fit used, as the fit ends, in any order. The
// engine's loop knows nothing else of how a count set is fitted, so another
// way of fitting is one more FitMethod and one more case of
// make_count_set_fitter, and the loop stays as it is.
//
// Methods:
//   side_by_side_simplex  the simplex search (estimate/simplex_search.h),
//                         one search per lane of the widest kernel, side by
//                         side (estimate/side_by_side_fitter.h); each fit is
//                         the one Fitter gives alone, to the bit.
//   newton                Newton's method on the model's log-likelihood
//                         (estimate/newton_fit.h), side by side likewise;
//                         each fit is the one NewtonFitter::fit gives alone.
// A run's user names the method by its word: "simplex" (the default, whose
// fits are the classic program's to the bit) or "newton" (the maximum
// itself, in about a tenth of the simplex's passes over the rows).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "estimate/fit.h"
#include "estimate/log_likelihood.h"

namespace raffle {

enum class FitMethod : std::uint8_t { side_by_side_simplex, newton };

// A short fixed name of the method, such as "side_by_side_simplex".
const char* fit_method_name(FitMethod method);

// The word a user names the method by: "simplex" or "newton"; and the method
// of a word, none for another.
const char* fit_method_word(FitMethod method);
std::optional<FitMethod> fit_method_of_word(std::string_view word);

class CountSetFitter {
public:
    // The next count set to fit: fills `counts` (one per row) and returns its
    // number, or a negative number when there are no more.
    using NextCounts = std::function<long(std::span<std::int32_t> counts)>;
    // Told with the estimates the fit's own terms, so that a caller can
    // evaluate the same counts elsewhere without preparing them again.
    using FitDone = std::function<void(long fit, const Estimates& estimates, const LogLikelihoodTerms& terms)>;

    virtual ~CountSetFitter() = default;

    // Fits count sets until `next` has no more, telling each result to `done`
    // as its fit ends.
    virtual void fit_all(const NextCounts& next, const FitDone& done) = 0;
};

// A fitter of the method over the model, which it refers to.
std::unique_ptr<CountSetFitter> make_count_set_fitter(FitMethod method, const LikelihoodModel& model);

// One count set (one first count per row of the data set) fitted by the
// method alone, with the terms its fit prepared: the fit fit_all gives the
// same counts, to the bit. `fitted_by` is the method whose fit it is: newton
// hands every count set of a model whose rows hold a single distinct ratio to
// the simplex (estimate/newton_fit.h), whose evaluations and limit its
// estimates then count.
struct CountSetFit {
    Estimates estimates;
    LogLikelihoodTerms terms;
    FitMethod fitted_by = FitMethod::side_by_side_simplex;
};
CountSetFit fit_count_set(FitMethod method, const LikelihoodModel& model, std::span<const std::int32_t> counts);

}  // namespace raffle
