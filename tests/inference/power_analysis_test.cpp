#include "inference/power_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "inference/data_set_analysis.h"
#include "inference/joint_test.h"
#include "inference/tail_tests.h"
#include "inference/tested_hypotheses.h"

namespace raffle {
namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITE = std::numeric_limits<double>::infinity();

// The bisection's count against each value judged alone by the same test
// function, over references and values with ties, infinities and NaNs.
TEST(PowerAnalysis, BisectionCountsTheRejectionsOfJudgingEachValueAlone) {
    std::mt19937_64 engine(5);
    std::uniform_int_distribution<int> level(0, 40);
    const auto grid_value = [&] { return 0.05 * level(engine); };  // ties with the reference
    const TailTestEntry entries[] = {
        {"beyond", "h", Statistic::t, TailRule::beyond_null},
        {"upper", "h", Statistic::t, TailRule::upper},
    };
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<double> reference(static_cast<std::size_t>(20 + trial * 7));
        for (double& value : reference) value = grid_value();
        std::sort(reference.begin(), reference.end());
        std::vector<double> values(static_cast<std::size_t>(1 + trial * 5));
        for (double& value : values) value = grid_value();
        if (trial % 3 == 0) values.insert(values.end(), {NOT_A_NUMBER, INFINITE, -INFINITE});
        const double alpha = trial % 2 == 0 ? 0.05 : 0.2;
        const NullHypothesis null{1.0, 1.0};
        for (const TailTestEntry& entry : entries) {
            int alone = 0;
            for (const double value : values) alone += tail_test_of(entry, null, reference, value).p <= alpha;
            EXPECT_EQ(tail_test_rejections(entry, null, reference, values, alpha), alone) << trial << entry.name;
        }
        int alone = 0;
        for (const double value : values) alone += joint_tail_test(reference, value).p <= alpha;
        EXPECT_EQ(joint_test_rejections(reference, values, alpha), alone) << trial;
    }
}

// A design of rows with x, y and n, its counts drawn under (r, t) with
// p = x^t / (x^t + r y^t), by the standard library.
DataSet drawn_data(const std::vector<DataRow>& design, double r, double t, float r0, float t0,
                   std::mt19937_64& engine) {
    DataSet data;
    data.r0 = r0;
    data.t0 = t0;
    data.declared_rows = static_cast<int>(design.size());
    for (DataRow row : design) {
        const double x_power = std::pow(static_cast<double>(row.x), t);
        const double p = x_power / (x_power + r * std::pow(static_cast<double>(row.y), t));
        row.a = std::binomial_distribution<int>(row.n, p)(engine);
        row.b = row.n - row.a;
        data.rows.push_back(row);
    }
    return data;
}

std::vector<DataRow> design(int rows, int trials, float step = 0.5f) {
    std::vector<DataRow> made;
    for (int i = 0; i < rows; ++i) {
        const float x = 0.5f + step * static_cast<float>(i);
        made.push_back({x, 1.0f, 0, 0, trials});
    }
    return made;
}

// A run's analysis and its power at the alternatives.
struct PowerRun {
    AnalysisJob job;
    std::vector<AlternativePower> power;
};
PowerRun power_run(DataSet data, std::span<const Alternative> alternatives, int replicates, int power_replicates,
                   std::uint32_t seed, GeneratorKind generator = GeneratorKind::precise) {
    SamplingPlan plan;
    plan.replicates = replicates;
    plan.threads = 2;
    // As a run with --power asks: the tests of t keep their classes.
    PowerRun run{analysis_job(RunSeed{seed}, plan, generator, TestOptions{false, true}, std::move(data)), {}};
    const LikelihoodModel model(run.job.data);
    const std::optional<DataSetAnalysis> analysis = analyse_data_set(run.job, model, {});
    const AnalysisJob drawing = power_job(run.job, alternatives, power_replicates);
    const LikelihoodModel drawing_model(drawing.data);
    ReferenceSamples samples;
    build_reference_samples(drawing, drawing_model, samples, {});
    run.power = judge_power(run.job, analysis->samples, drawing, samples, alternatives, 0.05);
    return run;
}

const TestPower& named(const AlternativePower& power, std::string_view name) {
    for (const TestPower& test : power.tests)
        if (test.name == name) return test;
    throw std::out_of_range(std::string(name));
}

// Within `z` standard errors of a proportion `expected` of `replicates`.
void expect_within(const TestPower& test, double expected, int replicates, double z, const std::string& where) {
    const double error = std::sqrt(expected * (1.0 - expected) / replicates);
    EXPECT_NEAR(test.power, expected, z * error) << where << " " << test.name;
}

// At the null the power is the size: the r and t tests reject in either
// direction, 2 alpha; the one-sided tests alpha. For both sources.
TEST(PowerAnalysis, AtTheNullEachTestsPowerIsItsSize) {
    for (const GeneratorKind generator : {GeneratorKind::precise, GeneratorKind::classic}) {
        std::mt19937_64 engine(11);
        const DataSet data = drawn_data(design(8, 400), 1.0, 1.0, 1.0f, 1.0f, engine);
        const Alternative alternatives[] = {{1.0, 1.0}, {1.0, 0.0}};
        const int replicates = 4000;
        const PowerRun run = power_run(data, alternatives, replicates, replicates, 3, generator);
        const std::string where = generator_name(generator);
        ASSERT_EQ(run.power.size(), 2u);
        EXPECT_EQ(run.power[0].replicates, replicates);
        expect_within(named(run.power[0], R_TEST), 0.10, replicates, 4.0, where);
        expect_within(named(run.power[0], T_TEST), 0.10, replicates, 4.0, where);
        expect_within(named(run.power[0], JOINT_TEST), 0.05, replicates, 4.0, where);
        // t_zero's null is (r0, 0): its size is at the second alternative.
        expect_within(named(run.power[1], ZERO_T_TEST), 0.05, replicates, 4.0, where);
    }
}

// Against a nested simulation: data sets drawn under the alternative here,
// each tested by a whole run of its own; the share of runs whose printed p
// is at most alpha, per test, agrees with the power within three standard
// errors of the difference. The nested runs take the power run's seed: a
// run's reference samples depend on the design and the seed alone, so each
// judges its data set against the samples the power was judged against, and
// the two estimate one proportion (with their own seeds they would estimate
// its mean over the references, which the power, given the run's, need not
// be).
TEST(PowerAnalysis, AgreesWithANestedSimulationOfWholeRuns) {
    std::mt19937_64 engine(17);
    const std::vector<DataRow> rows = design(5, 60, 0.15f);
    const DataSet data = drawn_data(rows, 1.0, 1.0, 1.0f, 1.0f, engine);
    const Alternative alternatives[] = {{1.0, 1.6}, {1.4, 1.0}};
    const int replicates = 1000;
    const PowerRun run = power_run(data, alternatives, replicates, 4000, 23);
    const int nested = 300;
    for (std::size_t a = 0; a < std::size(alternatives); ++a) {
        std::vector<int> rejections(4, 0);  // r, t, t_zero, joint
        for (int i = 0; i < nested; ++i) {
            SamplingPlan plan;
            plan.replicates = replicates;
            plan.threads = 2;
            const AnalysisJob job =
                analysis_job(RunSeed{23}, plan, GeneratorKind::precise, {},
                             drawn_data(rows, alternatives[a].r, alternatives[a].t, 1.0f, 1.0f, engine));
            const LikelihoodModel model(job.data);
            const std::optional<DataSetAnalysis> analysis = analyse_data_set(job, model, {});
            rejections[0] += analysis->tests.named(R_TEST).test.p <= 0.05;
            rejections[1] += analysis->tests.named(T_TEST).test.p <= 0.05;
            rejections[2] += analysis->tests.named(ZERO_T_TEST).test.p <= 0.05;
            rejections[3] += analysis->joint.test.p <= 0.05;
        }
        const std::string_view names[] = {R_TEST, T_TEST, ZERO_T_TEST, JOINT_TEST};
        for (std::size_t k = 0; k < 4; ++k) {
            const TestPower& test = named(run.power[a], names[k]);
            const double share = static_cast<double>(rejections[k]) / nested;
            const double error =
                std::sqrt(share * (1.0 - share) / nested + test.power * (1.0 - test.power) / run.power[a].replicates);
            EXPECT_NEAR(test.power, share, 3.0 * std::max(error, 1e-3)) << a << " " << names[k];
        }
    }
}

// On counts so sparse that a data set's maximum often lies at a boundary
// of t (3 rows of 4 trials), each data set drawn under the alternative is
// judged as a whole run judges it, its class's replicates counted as ties:
// the power of the tests of t agrees with the nested runs' share. Judged by
// their estimates (the search's noise at t = 0), the t test's power came out
// 0.09 at the null and 0.21 at t = 2.5, where the runs reject none.
TEST(PowerAnalysis, OnSparseCountsEachDataSetAtABoundaryIsJudgedAsTheRunJudgesIt) {
    std::mt19937_64 engine(41);
    const std::vector<DataRow> rows = design(3, 4, 1.0f);
    const DataSet data = drawn_data(rows, 1.0, 1.0, 1.0f, 1.0f, engine);
    const Alternative alternatives[] = {{1.0, 1.0}, {1.0, 2.5}};
    const int replicates = 1000;
    const PowerRun run = power_run(data, alternatives, replicates, 4000, 43);
    const int nested = 400;
    for (std::size_t a = 0; a < std::size(alternatives); ++a) {
        int t_rejections = 0;
        int zero_rejections = 0;
        for (int i = 0; i < nested; ++i) {
            SamplingPlan plan;
            plan.replicates = replicates;
            plan.threads = 2;
            const AnalysisJob job =
                analysis_job(RunSeed{43}, plan, GeneratorKind::precise, {},
                             drawn_data(rows, alternatives[a].r, alternatives[a].t, 1.0f, 1.0f, engine));
            const LikelihoodModel model(job.data);
            const std::optional<DataSetAnalysis> analysis = analyse_data_set(job, model, {});
            t_rejections += analysis->tests.named(T_TEST).test.p <= 0.05;
            zero_rejections += analysis->tests.named(ZERO_T_TEST).test.p <= 0.05;
        }
        const std::pair<std::string_view, int> tests[] = {{T_TEST, t_rejections}, {ZERO_T_TEST, zero_rejections}};
        for (const auto& [name, rejections] : tests) {
            const TestPower& test = named(run.power[a], name);
            const double share = static_cast<double>(rejections) / nested;
            const double error =
                std::sqrt(share * (1.0 - share) / nested + test.power * (1.0 - test.power) / run.power[a].replicates);
            EXPECT_NEAR(test.power, share, 3.0 * std::max(error, 2e-3)) << a << " " << name;
        }
    }
}

// The t test's power rises with the distance of t1 from t0 = 1 on either
// side, and at one alternative with the trials of every row.
TEST(PowerAnalysis, PowerRisesWithTheDistanceFromTheNullAndWithTheTrials) {
    std::mt19937_64 engine(29);
    const DataSet data = drawn_data(design(6, 40), 1.0, 1.0, 1.0f, 1.0f, engine);
    const Alternative alternatives[] = {{1.0, 1.0}, {1.0, 1.25}, {1.0, 1.5}, {1.0, 2.0}, {1.0, 0.75}, {1.0, 0.5}};
    const PowerRun run = power_run(data, alternatives, 2000, 2000, 31);
    const auto t_power = [&](std::size_t i) { return named(run.power[i], T_TEST).power; };
    EXPECT_LT(t_power(0) + 0.02, t_power(1));
    EXPECT_LT(t_power(1) + 0.02, t_power(2));
    EXPECT_LT(t_power(2) + 0.02, t_power(3));
    EXPECT_LT(t_power(0) + 0.02, t_power(4));
    EXPECT_LT(t_power(4) + 0.02, t_power(5));

    double previous = 0.0;
    for (const int trials : {10, 40, 160}) {
        DataSet scaled = data;
        for (DataRow& row : scaled.rows) {
            row.n = trials;
            row.a = trials / 2;
            row.b = trials - row.a;
        }
        const Alternative at[] = {{1.0, 1.3}};
        const double power = named(power_run(scaled, at, 2000, 2000, 37).power[0], T_TEST).power;
        EXPECT_LT(previous + 0.02, power) << trials;
        previous = power;
    }
}

// An alternative's draws lie after the run's own and apart from each other:
// listing another alternative after one leaves its power as it was.
TEST(PowerAnalysis, AlternativesDrawApartFromTheRunAndFromEachOther) {
    for (const GeneratorKind generator : {GeneratorKind::precise, GeneratorKind::classic}) {
        std::mt19937_64 engine(41);
        const DataSet data = drawn_data(design(4, 30), 1.0, 1.0, 1.0f, 1.0f, engine);
        const Alternative one[] = {{1.0, 1.0}};
        const Alternative two[] = {{1.0, 1.0}, {1.0, 1.0}};
        const PowerRun first = power_run(data, one, 300, 300, 43, generator);
        const PowerRun both = power_run(data, two, 300, 300, 43, generator);
        for (std::size_t k = 0; k < first.power[0].tests.size(); ++k)
            EXPECT_EQ(first.power[0].tests[k].rejections, both.power[0].tests[k].rejections);
        // The same alternative twice draws other data sets.
        bool differ = false;
        for (std::size_t k = 0; k < both.power[0].tests.size(); ++k)
            differ |= both.power[0].tests[k].rejections != both.power[1].tests[k].rejections;
        EXPECT_TRUE(differ) << generator_name(generator);
        // The placement after every draw of the run's hypotheses.
        const AnalysisJob drawing = power_job(first.job, one, 300);
        EXPECT_EQ(drawing.plan.classic_start, first.job.hypotheses.size() * 4 * 30 * 300u);
        EXPECT_GT(drawing.hypotheses[0].stream.number, first.job.hypotheses.back().stream.number);
    }
}

// The free-r test's null is the observed data's own: it has no power here.
TEST(PowerAnalysis, TheFreeRTestIsLeftOut) {
    const std::vector<Hypothesis> hypotheses = tested_hypotheses(DataSet{}, {.free_r_test = true});
    const std::vector<std::string> names = power_test_names(hypotheses);
    EXPECT_EQ(names, (std::vector<std::string>{"r", "t", "t_zero", "joint"}));
}

}  // namespace
}  // namespace raffle
