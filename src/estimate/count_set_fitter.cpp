/*
 * Maps a FitMethod to the code that carries it out, and to and from its texts. Many count sets go
 * through make_count_set_fitter, whose result hides the concrete fitter behind CountSetFitter and
 * passes fit_all straight on. A single count set goes through fit_count_set, which builds a fitter
 * for that one call and also reports which method made the fit.
 */
#include "estimate/count_set_fitter.h"

#include "estimate/newton_fit.h"
#include "estimate/side_by_side_fitter.h"

namespace raffle {

namespace {

// Any fitter class with a constructor from the model and fit_all(next, done)
// taking callables of this interface's shape (the same std::function types).
template <typename Fitter>
class FitterOf final : public CountSetFitter {
public:
    explicit FitterOf(const LikelihoodModel& model) : fitter_(model) {}
    void fit_all(const NextCounts& next, const FitDone& done) override { fitter_.fit_all(next, done); }

private:
    Fitter fitter_;
};

// The fit of one count set by a fitter with fit(counts) and terms().
template <typename Fitter>
CountSetFit fit_with(Fitter& fitter, FitMethod fitted_by, std::span<const std::int32_t> counts) {
    CountSetFit fit;
    fit.estimates = fitter.fit(counts);
    // terms() is given no counts, so it is asked only after fit() has seen them.
    fit.terms = fitter.terms();
    fit.fitted_by = fitted_by;
    return fit;
}

}  // namespace

const char* fit_method_name(FitMethod method) {
    switch (method) {
        case FitMethod::side_by_side_simplex: return "side_by_side_simplex";
        case FitMethod::newton: return "newton";
    }
    return "unknown";
}

const char* fit_method_word(FitMethod method) {
    switch (method) {
        case FitMethod::side_by_side_simplex: return "simplex";
        case FitMethod::newton: return "newton";
    }
    return "unknown";
}

// The inverse of fit_method_word, matched exactly: "Newton", an empty word and the longer
// "side_by_side_simplex" all give none.
std::optional<FitMethod> fit_method_of_word(std::string_view word) {
    if (word == "simplex") return FitMethod::side_by_side_simplex;
    if (word == "newton") return FitMethod::newton;
    return std::nullopt;
}

std::unique_ptr<CountSetFitter> make_count_set_fitter(FitMethod method, const LikelihoodModel& model) {
    switch (method) {
        case FitMethod::side_by_side_simplex: return std::make_unique<FitterOf<SideBySideFitter>>(model);
        case FitMethod::newton: return std::make_unique<FitterOf<NewtonFitter>>(model);
    }
    // Reached only by a value outside the enumerators, which gets the simplex fitter rather than a
    // null pointer.
    return std::make_unique<FitterOf<SideBySideFitter>>(model);
}

CountSetFit fit_count_set(FitMethod method, const LikelihoodModel& model, std::span<const std::int32_t> counts) {
    if (method == FitMethod::newton) {
        NewtonFitter newton(model);
        // The label tells who does the fitting, not what was asked: a request for newton is
        // reported as side_by_side_simplex when the Newton fitter hands its fits over.
        return fit_with(newton, newton.hands_fits_to_simplex() ? FitMethod::side_by_side_simplex : FitMethod::newton,
                        counts);
    }
    // Here Fitter is the class of that name, not the template parameter used above.
    Fitter simplex(model);
    return fit_with(simplex, FitMethod::side_by_side_simplex, counts);
}

}  // namespace raffle
