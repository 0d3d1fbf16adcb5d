/*
 * Turns a finished analysis into JSON. analysis_report gathers the job's settings and the
 * analysis's results into a RunReport, report_json builds one document from it with helpers for
 * the larger sections, and document_text writes that out, either indented or as one line led by
 * the file and group. Keys keep the order in which they are inserted, so the order of the
 * statements here is the order in the output. Sections that were not computed stay in place with a
 * flag, while the power sections are left out when there is nothing to tell.
 */
#include "report/json_report.h"

#include <nlohmann/json.hpp>

#include "estimate/newton_fit.h"
#include "estimate/simplex.h"
#include "inference/monte_carlo_error.h"
#include "inference/sample_quantiles.h"
#include "inference/tail_count.h"
#include "report/power_curve.h"
#include "report/warning_text.h"

namespace raffle {

namespace {

using Json = nlohmann::ordered_json;

const char* tail_name(Tail tail) { return tail == Tail::upper ? "upper" : "lower"; }

// The sample must hold the replicates' values of this test's own statistic under its own
// hypothesis, as report_json looks it up; another sample would give quantiles that do not belong
// to the count and p beside them.
Json test_json(const MonteCarloTest& made, int replicates, const std::vector<double>& sample) {
    const TailTest& test = made.test;
    const ProportionError error = monte_carlo_error(test.count, replicates);
    Json quantiles = Json::array();
    for (const double q : REPORTED_QUANTILES)
        quantiles.push_back({{"probability", q}, {"value", sample_quantile(sample, q)}});
    // The library makes an object of a braced list only if each element is a pair that begins with
    // a string. An element of another shape would turn the whole list into an array. The method
    // and level of the interval are fixed text here, so they have to change together with what
    // monte_carlo_error computes.
    Json json = {
        {"name", made.name},
        {"parameter", statistic_name(made.statistic)},
        {"null", {{"r", made.null.r}, {"t", made.null.t}}},
        {"estimate", made.estimate},
        {"tail", tail_name(test.tail)},
        {"count", test.count},
        {"replicates", replicates},
        {"p", test.p},
        {"p_plus_one", p_plus_one(test.count, replicates)},
        {"standard_error", error.standard_error},
        {"interval", {{"method", "wilson"}, {"level", 0.95}, {"lower", error.lower}, {"upper", error.upper}}},
        {"reference_quantiles", quantiles},
    };
    // Only where the observation is at a boundary of t: the replicates of
    // its class, counted as ties (inference/tail_tests.h).
    if (test.at_boundary) json["ties"] = test.ties;
    return json;
}

// Why a chi-square p is null: the phrase, or null where the p is given.
Json reason_json(std::string_view reason) {
    if (reason.empty()) return nullptr;
    return std::string(reason);
}

// The null is passed in, since the joint test is reported at the data's (r0, t0). The replicates
// come from the joint test itself, so that its error and its p are reckoned on the same number.
// The 2 degrees of freedom are the two parameters that this null fixes.
Json joint_json(const JointTest& joint, double null_r, double null_t) {
    const ProportionError error = monte_carlo_error(joint.test.count, joint.replicates);
    return {
        {"name", "joint"},
        {"statistic", joint.statistic},
        {"null", {{"r", null_r}, {"t", null_t}}},
        {"tail", tail_name(joint.test.tail)},
        {"count", joint.test.count},
        {"replicates", joint.replicates},
        {"p", joint.test.p},
        {"p_plus_one", p_plus_one(joint.test.count, joint.replicates)},
        {"standard_error", error.standard_error},
        {"interval", {{"method", "wilson"}, {"level", 0.95}, {"lower", error.lower}, {"upper", error.upper}}},
        {"chi_square_degrees_of_freedom", 2},
        {"chi_square_p", joint.chi_square_p},
        {"chi_square_reason", reason_json(joint.chi_square_reason)},
    };
}

Json end_json(const IntervalEnd& end) {
    if (end.found) return {{"found", true}, {"value", end.value}};
    // For an end that was not found, end.value is no bound but the point up to which it was
    // followed. It goes under a key of its own, with "value" null, so that a reader cannot take it
    // for the interval's end.
    return {{"found", false}, {"value", nullptr}, {"followed_to", end.value}};
}

Json intervals_json(const ProfileIntervals& intervals) {
    Json json = {{"level", 0.95}, {"threshold", intervals.threshold}};
    // This outcome has no maximum and no ends to report, so the object closes with the reason. Any
    // other outcome is written as computed, and a new kind of failure would need its own branch
    // here.
    if (intervals.outcome == ProfileOutcome::zero_quantity_rows) {
        json["computed"] = false;
        json["reason"] = "rows with a zero quantity make the likelihood jump at t = 0";
        return json;
    }
    json["computed"] = true;
    json["log_likelihood_max"] = intervals.log_likelihood_max;
    json["r_at_max"] = intervals.r_at_max;
    json["t_at_max"] = intervals.t_at_max;
    json["r"] = {{"lower", end_json(intervals.r.lower)}, {"upper", end_json(intervals.r.upper)}};
    json["t"] = {{"lower", end_json(intervals.t.lower)}, {"upper", end_json(intervals.t.upper)}};
    return json;
}

Json interval_json(const ProfileInterval& interval) {
    return {{"lower", end_json(interval.lower)}, {"upper", end_json(interval.upper)}};
}

Json free_fit_json(const FreeFit& free) {
    // The estimates are left out rather than written as null, so a reader has to look at
    // "converged" before asking for r or t.
    if (!free.converged) return {{"converged", false}};
    return {{"converged", true}, {"r", free.r}, {"t", free.t}, {"t_interval", interval_json(free.t_interval)}};
}

Json slope_json(const SlopeAtZero& slope, const FreeFit& free) {
    // Without a defined slope the free fit is left out as well, even if it converged, because it
    // is reported only as part of this section.
    if (!slope.defined) return {{"computed", false}};
    return {{"computed", true},
            {"r_at_zero", slope.r},
            {"slope", slope.slope},
            {"rounding", slope.rounding},
            {"free_fit", free_fit_json(free)}};
}

// Degrees of freedom below 1 mean nothing (no test can be made on them): null.
Json degrees_of_freedom_json(int degrees_of_freedom) {
    // So 0 and -1 both become null, while 1 is written as 1. The warning on overdispersion uses
    // the same rule, which keeps the two places in agreement.
    if (degrees_of_freedom < 1) return nullptr;
    return degrees_of_freedom;
}

Json goodness_json(const GoodnessOfFit& fit) {
    // Only the reason is given then: none of the statistics, limits or Monte Carlo counts below
    // appear. When the fit is computed, the program's limits are written beside the measured
    // values, so that a reader can compare them without knowing the constants.
    if (!fit.computed) return {{"computed", false}, {"reason", fit.reason}};
    return {{"computed", true},
            {"r", fit.r},
            {"t", fit.t},
            {"rows", fit.rows},
            {"degrees_of_freedom", degrees_of_freedom_json(fit.degrees_of_freedom)},
            {"deviance", fit.deviance},
            {"deviance_p", fit.deviance_p},
            {"pearson_chi_square", fit.pearson},
            {"pearson_p", fit.pearson_p},
            {"dispersion", fit.dispersion},
            {"overdispersion_limit", OVERDISPERSION_LIMIT},
            {"overdispersion_level", OVERDISPERSION_LEVEL},
            {"deviance_dispersion", fit.deviance_dispersion},
            {"chi_square_reason", reason_json(fit.chi_square_reason)},
            {"expected_counts",
             {{"counts", fit.expected.counts},
              {"smallest", fit.expected.smallest},
              {"large_share", fit.expected.large_share},
              {"smallest_limit", SMALLEST_EXPECTED_COUNT},
              {"large_count", LARGE_EXPECTED_COUNT},
              {"large_share_limit", LARGE_EXPECTED_SHARE}}},
            {"monte_carlo_replicates", fit.replicates},
            {"deviance_monte_carlo_count", fit.deviance_count},
            {"deviance_monte_carlo_p", fit.deviance_monte_carlo_p},
            {"pearson_monte_carlo_count", fit.pearson_count},
            {"pearson_monte_carlo_p", fit.pearson_monte_carlo_p}};
}

// The observed fit: its estimates (an infinite one, as Newton's t for
// separated counts, is null, as every number JSON cannot hold), ln L there,
// and what the fit took: the simplex's objective evaluations, or Newton's
// passes over the rows, by the method whose fit it is.
Json observed_json(const Estimates& observed, double log_likelihood, FitMethod fit) {
    Json json = {{"r", observed.r}, {"t", observed.t}, {"log_likelihood", log_likelihood}};
    // The key itself tells the unit of the count, so the method passed in must be that of the
    // observed fit. The method planned for the count sets can differ from it and would then
    // mislabel the number.
    json[fit == FitMethod::newton ? "passes" : "evaluations"] = observed.evaluations;
    json["stopped_by_limit"] = observed.stopped_by_limit;
    return json;
}

// Each test's range of p under the fits stopped by the limit.
Json stopped_ranges_json(const StoppedFitReview& review) {
    Json ranges = Json::array();
    for (const StoppedFitRange& range : review.tests)
        ranges.push_back({{"test", range.test},
                          {"stopped", range.stopped},
                          {"could_leave", range.could_leave},
                          {"could_enter", range.could_enter},
                          {"p", range.p},
                          {"p_low", range.p_low},
                          {"p_high", range.p_high},
                          {"standard_error", range.standard_error},
                          {"wider_than_error", range.wider_than_error()}});
    return ranges;
}

Json warning_json(const RunWarning& warning) {
    Json json = {{"kind", warning_name(warning.kind)}, {"message", warning_message(warning)}};
    // The fields count and total are shared between kinds and change meaning with them: stopped
    // fits out of all fits, surplus fields against rows read, or draws against the generator's
    // period. Each case therefore writes them under names of its own. A kind without a case has
    // just its name and message.
    switch (warning.kind) {
        case WarningKind::fits_stopped_by_limit:
            json["fits_stopped"] = warning.count;
            json["fits"] = warning.total;
            json["observed_fit_stopped"] = warning.observed_fit;
            // The limit reported must be the one that the warning's own method works under: passes
            // over the rows for Newton, evaluations for the simplex.
            if (warning.fit == FitMethod::newton) {
                json["pass_limit"] = MAX_NEWTON_PASSES;
            } else {
                json["evaluation_limit"] = MAX_SEARCH_EVALUATIONS;
            }
            // Three-valued: null says that the observed fit was not stopped, so the question does
            // not arise, while false says that it was stopped and did not settle. Both branches
            // are wrapped in Json because a bool and nullptr have no common type for the
            // conditional.
            json["observed_fit_settled"] =
                warning.stopped.observed_stopped ? Json(warning.stopped.observed_settled) : Json(nullptr);
            json["p_ranges"] = stopped_ranges_json(warning.stopped);
            break;
        case WarningKind::fields_after_rows:
            json["fields_after_rows"] = warning.count;
            json["rows_read"] = warning.total;
            break;
        case WarningKind::zero_quantity_rows: json["rows"] = warning.rows; break;
        case WarningKind::t_negative: json["free_fit"] = free_fit_json(warning.free); break;
        case WarningKind::fit_below_maximum:
            json["fit"] = {{"r", warning.fit_r}, {"t", warning.fit_t}, {"log_likelihood", warning.fit_log_likelihood}};
            json["maximum"] = {
                {"r", warning.maximum_r}, {"t", warning.maximum_t}, {"log_likelihood", warning.maximum_log_likelihood}};
            json["gap_limit"] = FIT_GAP_LIMIT;
            json["distance_limit"] = FIT_DISTANCE_LIMIT;
            break;
        case WarningKind::overdispersed:
            json["dispersion"] = warning.goodness.dispersion;
            json["pearson_chi_square"] = warning.goodness.pearson;
            json["degrees_of_freedom"] = degrees_of_freedom_json(warning.goodness.degrees_of_freedom);
            json["pearson_p"] = warning.goodness.pearson_p;
            json["deviance"] = warning.goodness.deviance;
            json["deviance_dispersion"] = warning.goodness.deviance_dispersion;
            json["pearson_monte_carlo_p"] = warning.goodness.pearson_monte_carlo_p;
            json["deviance_monte_carlo_p"] = warning.goodness.deviance_monte_carlo_p;
            break;
        case WarningKind::random_stream_wraps:
            json["draws"] = warning.count;
            json["period"] = warning.total;
            break;
        default: break;
    }
    return json;
}

// The alternatives on the curve or those off it.
Json power_json(std::span<const AlternativePower> power, bool on_curve) {
    // Started as an array, so that a list without a match is written as [] and not as null. The
    // caller runs this twice over the same alternatives, once for each value of on_curve, and each
    // alternative lands in exactly one of the two lists.
    Json list = Json::array();
    for (const AlternativePower& alternative : power) {
        if (alternative.on_curve != on_curve) continue;
        Json tests = Json::array();
        for (const TestPower& test : alternative.tests)
            tests.push_back({{"name", test.name},
                             {"rejections", test.rejections},
                             {"power", test.power},
                             {"standard_error", test.standard_error}});
        list.push_back({{"r", alternative.alternative.r},
                        {"t", alternative.alternative.t},
                        {"alpha", alternative.alpha},
                        {"replicates", alternative.replicates},
                        {"tests", tests}});
    }
    return list;
}

}  // namespace

namespace {

Json report_json(const RunReport& report) {
    const DataSet& data = report.data;
    const TailTests& tests = report.tests;
    const double r0 = data.r0;
    const double t0 = data.t0;

    Json test_list = Json::array();
    // The sample is looked up by hypothesis and statistic together, since tests can share a
    // statistic and differ in the null under which it was simulated.
    for (const MonteCarloTest& test : tests.tests)
        test_list.push_back(test_json(test, tests.replicates, report.samples.of(test.hypothesis, test.statistic)));

    Json warnings = Json::array();
    for (const RunWarning& warning : report.warnings) warnings.push_back(warning_json(warning));
    Json notes = Json::array();
    // The pointer may be null. The array is still written, empty, so "notes" is present in every
    // report.
    if (report.notes)
        for (const RunWarning& note : *report.notes) notes.push_back(warning_json(note));

    Json document = {
        {"program", {{"name", "raffletest"}, {"version", report.version}}},
        {"seed", report.seed},
        {"plan",
         {{"replicates", report.replicates},
          {"threads", report.threads},
          {"threads_reason", report.threads_reason},
          {"blocks", report.blocks},
          {"memory_bytes", report.memory_bytes},
          {"fit", fit_method_word(report.fit)}}},
        {"generator",
         {{"name", generator_name(report.generator.kind)},
          {"reason", generator_reason_name(report.generator.reason)},
          {"message", generator_reason_text(report.generator)}}},
        {"data",
         {{"r0", r0},
          {"t0", t0},
          {"declared_rows", data.declared_rows},
          {"rows", data.row_count()},
          {"fields_after_rows", data.fields_after_rows},
          {"fields_after_rows_is_lower_bound", data.fields_after_rows_is_lower_bound}}},
        {"observed", observed_json(tests.observed, report.statistics.log_likelihood, report.observed_fit)},
        {"tests", test_list},
        {"joint_test", joint_json(report.joint, r0, t0)},
        {"profile_intervals", intervals_json(report.statistics.intervals)},
        {"t_at_zero", slope_json(report.statistics.slope, report.statistics.free)},
        {"goodness_of_fit", goodness_json(report.statistics.goodness)},
        {"wall_time_seconds", report.wall_seconds},
        {"warnings", warnings},
        {"notes", notes},
    };
    // Added only for an observation at a boundary, so a missing fit_class means an interior one.
    // It comes last within "observed", since that object is already filled.
    if (tests.observed_class != FitClass::interior)
        document["observed"]["fit_class"] = fit_class_name(tests.observed_class);
    if (!report.power.empty()) {
        // With alternatives given but all of them on the curve, "power" is still written, as an
        // empty array. The curve's section, in contrast, appears only if it has points.
        document["power"] = power_json(report.power, false);
        const Json points = power_json(report.power, true);
        if (!points.empty()) {
            const std::string parameter = curve_parameter_name(report.power);
            // The null value belongs to the parameter that varies along the curve: r0 on a curve
            // over r, and t0 otherwise.
            const double null_value = parameter == "r" ? r0 : t0;
            document["power_curve"] = {{"parameter", parameter}, {"null", null_value}, {"points", points}};
        }
    }
    // A null pointer means that no such search was made, and the section is left out. When it was
    // made but fell short, the section is still written, with "reached" telling so, and "tried"
    // lists the factors gone through with the power found at each.
    if (report.trials_for_power) {
        const TrialsForPower& found = *report.trials_for_power;
        Json tried = Json::array();
        for (const PowerAtFactor& step : found.tried)
            tried.push_back(
                {{"factor", step.factor}, {"power", step.power.power}, {"standard_error", step.power.standard_error}});
        document["trials_for_power"] = {{"target", found.target},
                                        {"test", found.test},
                                        {"r", found.alternative.r},
                                        {"t", found.alternative.t},
                                        {"reached", found.reached},
                                        {"factor", found.factor},
                                        {"trials", found.trials},
                                        {"power", found.power.power},
                                        {"rejections", found.power.rejections},
                                        {"standard_error", found.power.standard_error},
                                        {"tried", tried}};
    }
    return document;
}

}  // namespace

RunReport analysis_report(std::string_view version, const AnalysisJob& job, const DataSetAnalysis& analysis,
                          double wall_seconds) {
    // The notes and the trials are handed over as pointers into the analysis, so the analysis must
    // outlive the report. Without an observed fit of its own, the run's planned method stands in
    // as observed_fit, which decides between "passes" and "evaluations" in the output. Designated
    // initialisers have to follow the order of the members in RunReport.
    return {.version = version,
            .seed = job.seed.value,
            .replicates = job.plan.replicates,
            .threads = analysis.replicates.threads,
            .blocks = analysis.replicates.blocks,
            .memory_bytes = analysis.memory_bytes,
            .wall_seconds = wall_seconds,
            .data = job.data,
            .tests = analysis.tests,
            .samples = analysis.samples,
            .statistics = analysis.statistics,
            .joint = analysis.joint,
            .warnings = analysis.warnings,
            .generator = job.plan.source,
            .fit = job.plan.fits,
            .observed_fit = analysis.observed ? analysis.observed->method : job.plan.fits,
            .notes = &analysis.notes,

            .power = analysis.power,
            .trials_for_power = analysis.trials_for_power ? &*analysis.trials_for_power : nullptr};
}

namespace {

// The document's text, indented by `indent` spaces, or on one line for -1.
// Text from outside the program (a data file's name, a directory's in an
// error message) may hold bytes that are not UTF-8, which JSON cannot carry:
// each such byte, and each character cut short, is written as U+FFFD, the
// replacement character, and the rest of the text as it is.
std::string document_text(const Json& document, int indent = -1) {
    // With the library's default handler, a byte that is not UTF-8 would throw and the whole
    // report would be lost. The false leaves other characters beyond ASCII unescaped. Line ends
    // inside strings are escaped by the library, so with indent -1 the only line end is the one
    // added here. NaN and infinite numbers are written as null at this point, which is why the
    // helpers above pass doubles on unchecked.
    return document.dump(indent, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string json_report_text(const RunReport& report) { return document_text(report_json(report), 2); }

namespace {

// A line's first members: the data file as named and its group, null
// without one.
Json line_beginning(std::string_view file, const std::optional<std::string>& group) {
    Json line = {{"file", file}};
    // The key is written even without a group, so each line of a batch has the same first two
    // members. An empty group value stays "" and can be told from null.
    line["group"] = group ? Json(*group) : Json(nullptr);
    return line;
}

}  // namespace

std::string json_report_line(const RunReport& report, std::string_view file, const std::optional<std::string>& group) {
    Json line = line_beginning(file, group);
    // update overwrites keys that both objects have and appends the others. The report has neither
    // "file" nor "group" at its top level, so both keep their values and their place at the front.
    // A top-level key of either name added to report_json would replace them.
    line.update(report_json(report));
    return document_text(line);
}

std::string json_refusal_line(std::string_view file, const std::optional<std::string>& group, std::string_view error) {
    Json line = line_beginning(file, group);
    // The report's document has no "error" at its top level, so this key tells a refused data
    // set's line from a tested one's.
    line["error"] = error;
    return document_text(line);
}

}  // namespace raffle
