#include "estimate/count_set_fitter.h"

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

}  // namespace

const char* fit_method_name(FitMethod method) {
    switch (method) {
        case FitMethod::side_by_side_simplex: return "side_by_side_simplex";
    }
    return "unknown";
}

std::unique_ptr<CountSetFitter> make_count_set_fitter(FitMethod method, const LikelihoodModel& model) {
    switch (method) {
        case FitMethod::side_by_side_simplex: return std::make_unique<FitterOf<SideBySideFitter>>(model);
    }
    return std::make_unique<FitterOf<SideBySideFitter>>(model);
}

}  // namespace raffle
