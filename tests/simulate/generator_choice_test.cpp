#include "simulate/generator_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "support/data_sets.h"

namespace raffle {
namespace {

GeneratorChoice choice_for(const std::string& data_text, std::uint64_t replicates,
                           std::optional<GeneratorKind> asked = std::nullopt) {
    const DataSet data = testing::data_set(data_text);
    const NullHypothesis nulls[] = {{data.r0, 0.0}, {data.r0, data.t0}};
    return choose_generator(asked, data, nulls, replicates);
}

// Each side of both edges of the rule: (a) a row's classic probability
// moves its expected count by a tenth of its standard deviation (at least
// 1), (b) the run's classic draws pass 2^32.
TEST(GeneratorChoice, EachEdgeOfTheRuleOnBothSides) {
    struct Case {
        const char* name;
        const char* data;
        std::uint64_t replicates;
        GeneratorReason reason;
    };
    const Case cases[] = {
        // p = 1e-9 is simulated as 1/32768: a shift of n 3.05e-5 against a deviation below 1.
        {"tiny p, n = 3276", "1 1 2\n1e-9 1 0 3276\n1 1 5 5\n", 100, GeneratorReason::classic_sound},
        {"tiny p, n = 3277", "1 1 2\n1e-9 1 0 3277\n1 1 5 5\n", 100, GeneratorReason::coarse_probability},
        // p = 1/3 is simulated as 10923/32768: 1.017e-5 too high, against sqrt(n 2/9).
        {"p = 1/3, n = 21474836", "1 1 2\n1 2 7158279 14316557\n1 1 5 5\n", 1, GeneratorReason::classic_sound},
        {"p = 1/3, n = 21474837", "1 1 2\n1 2 7158279 14316558\n1 1 5 5\n", 1, GeneratorReason::coarse_probability},
        // Only under the zero null: p = 1 / 40001 is simulated as 1/32768 (p = 1/2 under (r0, t0)).
        {"zero null alone", "40000 2 2\n200 1 10 39990\n2 1 5 5\n", 1, GeneratorReason::coarse_probability},
        // p = 1/2 exactly in every row: 2 x 21474 x 100000 draws fit in the period, one more trial does not.
        {"21474 trials", "1 1 2\n1 1 10000 10000\n2 2 737 737\n", 100000, GeneratorReason::classic_sound},
        {"21475 trials", "1 1 2\n1 1 10000 10000\n2 2 737 738\n", 100000, GeneratorReason::stream_wraps},
        {"the wrap, shown by the replicates", "1 1 2\n1 1 10000 10000\n2 2 737 738\n", 99999,
         GeneratorReason::classic_sound},
        // A row whose p has no value counts every trial a success either way.
        {"both quantities zero", "1 1 2\n0 0 5000 5000\n1 2 5 5\n", 1, GeneratorReason::classic_sound},
    };
    for (const Case& c : cases) {
        const GeneratorChoice choice = choice_for(c.data, c.replicates);
        EXPECT_EQ(choice.reason, c.reason) << c.name << ": " << generator_reason_text(choice);
        EXPECT_EQ(choice.kind,
                  c.reason == GeneratorReason::classic_sound ? GeneratorKind::classic : GeneratorKind::precise)
            << c.name;
    }
}

TEST(GeneratorChoice, AskedForIsKeptAndTheReasonNamesTheRow) {
    const std::string example = "1 1 2\n1 1 501 499\n0.001 1000 1 999999\n";
    const GeneratorChoice rule = choice_for(example, 100000);
    EXPECT_EQ(rule.kind, GeneratorKind::precise);
    EXPECT_EQ(rule.row, 2);
    EXPECT_TRUE(rule.coarse && rule.wraps);
    EXPECT_NEAR(rule.shift, 29.5, 0.05);
    EXPECT_EQ(generator_reason_text(rule),
              "the precise source is used: row 2's probability 1e-06 under the null (r, t) = (1, 1) is "
              "3.052e-05 in the classic source's 15-bit draws, which moves its expected count by 29.5 "
              "standard deviations; and the run would take 200200000000 classic draws, more than the "
              "classic source's period of 4294967296");

    const GeneratorChoice classic = choice_for(example, 100000, GeneratorKind::classic);
    EXPECT_EQ(classic.kind, GeneratorKind::classic);
    EXPECT_EQ(classic.reason, GeneratorReason::asked_for);
    EXPECT_EQ(choice_for("1 1 1\n1 1 5 5\n", 10, GeneratorKind::precise).kind, GeneratorKind::precise);
}

}  // namespace
}  // namespace raffle
