#include "estimate/count_set_fitter.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "estimate/newton_fit.h"
#include "support/data_sets.h"

namespace raffle {
namespace {

// The engine's fitter of each method gives every count set it hands out the
// estimates the method's own fitter gives that set alone, numbered as handed
// out, and so does the fit of one count set (the observed fit's).
TEST(CountSetFitter, EachMethodFitsWhatItIsHanded) {
    const DataSet data = testing::data_set("1 1 3\n1 2 3 4\n2 1 5 1\n3 3 2 2\n");
    const LikelihoodModel model(data);
    const std::vector<Counts> sets = {{3, 5, 2}, {0, 6, 4}, {7, 0, 1}, {1, 1, 1}, {7, 6, 4}};
    for (const FitMethod method : {FitMethod::side_by_side_simplex, FitMethod::newton}) {
        const std::unique_ptr<CountSetFitter> fitter = make_count_set_fitter(method, model);
        std::map<long, Estimates> found;
        long next = 0;
        fitter->fit_all(
            [&](std::span<std::int32_t> counts) -> long {
                if (next == static_cast<long>(sets.size())) return -1;
                std::copy(sets[static_cast<std::size_t>(next)].begin(), sets[static_cast<std::size_t>(next)].end(),
                          counts.begin());
                return next++;
            },
            [&](long fit, const Estimates& estimates, const LogLikelihoodTerms&) { found[fit] = estimates; });
        ASSERT_EQ(found.size(), sets.size()) << fit_method_name(method);
        Fitter simplex(model);
        NewtonFitter newton(model);
        for (std::size_t i = 0; i < sets.size(); ++i) {
            const Estimates expected = method == FitMethod::newton ? newton.fit(sets[i]) : simplex.fit(sets[i]);
            const CountSetFit single = fit_count_set(method, model, sets[i]);
            EXPECT_EQ(single.estimates.r, expected.r) << i;
            EXPECT_EQ(single.estimates.t, expected.t) << i;
            EXPECT_EQ(single.terms.successes,
                      (method == FitMethod::newton ? newton.terms() : simplex.terms()).successes)
                << i;
            EXPECT_EQ(found[static_cast<long>(i)].r, expected.r) << i;
            EXPECT_EQ(found[static_cast<long>(i)].t, expected.t) << i;
            EXPECT_EQ(found[static_cast<long>(i)].evaluations, expected.evaluations) << i;
        }
        // The words a user names the method by, both ways.
        EXPECT_EQ(fit_method_of_word(fit_method_word(method)), method);
    }
}

TEST(CountSetFitter, OnlyTheTwoWordsNameAMethod) {
    EXPECT_EQ(fit_method_of_word("simplex"), FitMethod::side_by_side_simplex);
    EXPECT_EQ(fit_method_of_word("newton"), FitMethod::newton);
    for (const char* other : {"", "Newton", "side_by_side_simplex", "newton ", "nelder-mead"})
        EXPECT_FALSE(fit_method_of_word(other)) << other;
}

}  // namespace
}  // namespace raffle
