// The package's bridge to the program's core: a data file read by the
// program's own parser, a data set made from R's columns with the parser's
// own field readers, and the whole test run by analyse_data_set as the
// program runs it, its findings handed back as R lists for R/ to shape, with
// the program's --summary block, --plot picture and --table line of the run;
// and the profile-likelihood intervals of a data set at any level.
//
// Interrupts: the test runs on a thread of its own, which touches no R
// object; R's thread waits for it and asks R for a pending interrupt every
// 50 ms (Rcpp::checkUserInterrupt, which runs R's check through
// R_ToplevelExec, so that it never jumps over C++ frames, and throws). On
// one, the thread's stop is requested, which ends the replicates within
// about a fit's time (doc/blocks.md), and the interrupt reaches R once the
// thread has ended.
#include <Rcpp.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "data/data_file_reader.h"
#include "data/data_parser.h"
#include "estimate/observed_fit.h"
#include "estimate/profile_likelihood.h"
#include "inference/data_set_analysis.h"
#include "inference/monte_carlo_error.h"
#include "inference/power_analysis.h"
#include "inference/sample_quantiles.h"
#include "inference/tail_count.h"
#include "inference/tested_hypotheses.h"
#include "platform/memory.h"
#include "platform/processors.h"
#include "replicate/analysis_job.h"
#include "replicate/memory_plan.h"
#include "report/batch_table.h"
#include "report/memory_text.h"
#include "report/reference_plot.h"
#include "report/run_summary.h"
#include "report/warning_text.h"
#include "run/version.h"

namespace {

using namespace raffle;

// As much of a data file as the program reads (run/data_files.h).
constexpr std::size_t DATA_TEXT_LIMIT = std::size_t{32} << 20;

// Throwing unwinds the C++ frames before R sees the error, so destructors run. The false leaves
// the C++ call out of the R condition. Because it never returns, callers need no value or branch
// after it.
[[noreturn]] void refuse(const std::string& message) { throw Rcpp::exception(message.c_str(), false); }

// The shortest text that reads back as the same double, as Python writes a
// float; a whole number below 2^53 in plain digits, as a count is written;
// NA, Inf and -Inf as R writes them. A value given from R reaches the
// parser's field readers as that text.
std::string double_text(double value) {
    if (std::isnan(value)) return "NA";
    if (std::isinf(value)) return value > 0.0 ? "Inf" : "-Inf";
    char buffer[64];
    const bool whole = value == std::floor(value) && std::fabs(value) < 9007199254740992.0;
    const auto written = whole ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                               : std::to_chars(buffer, buffer + sizeof buffer, value);
    return {buffer, written.ptr};
}

// A field refused as the table reader refuses one, with the data's name, the
// row (from 1) and the column as R names it:
//     data, row 2, column wins: expected a count of zero or more, found -1
[[noreturn]] void refuse_field(R_xlen_t row, const std::string& column, const std::string& text,
                               const FieldRefusal& refusal) {
    refuse("data, row " + std::to_string(row + 1) + ", column " + column + ": expected " + refusal.expected +
           ", found " + text + refusal.hint);
}

// The data set of R's columns, each value read by the data file's rules for
// its field (data/data_parser.h) from its text; `names` are the columns'
// names in R, for the messages.
DataSet data_set_from_columns(const Rcpp::NumericVector& x, const Rcpp::NumericVector& y, const Rcpp::NumericVector& a,
                              const Rcpp::NumericVector& b, const Rcpp::CharacterVector& names, double r0, double t0,
                              double fields_after_rows, bool fields_after_rows_is_lower_bound) {
    const R_xlen_t rows = x.size();
    if (y.size() != rows || a.size() != rows || b.size() != rows)
        refuse("x, y, a and b differ in length: " + std::to_string(rows) + ", " + std::to_string(y.size()) + ", " +
               std::to_string(a.size()) + ", " + std::to_string(b.size()));
    if (rows > MAX_ROWS) refuse("at most " + std::to_string(MAX_ROWS) + " rows, not " + std::to_string(rows));
    const GivenNullReading null = read_null_hypothesis(double_text(r0), double_text(t0));
    if (!null.null) refuse("null: " + null.refusal);
    std::string column[4];
    for (int i = 0; i < 4; ++i) column[i] = Rcpp::as<std::string>(names[i]);
    DataSet data;
    data.r0 = null.null->r0;
    data.t0 = null.null->t0;
    data.declared_rows = static_cast<std::int32_t>(rows);
    data.fields_after_rows = static_cast<long long>(fields_after_rows);
    data.fields_after_rows_is_lower_bound = fields_after_rows_is_lower_bound;
    for (R_xlen_t i = 0; i < rows; ++i) {
        DataRow row;
        const std::string texts[4] = {double_text(x[i]), double_text(y[i]), double_text(a[i]), double_text(b[i])};
        if (const auto refused = read_quantity_field(texts[0], row.x)) refuse_field(i, column[0], texts[0], *refused);
        if (const auto refused = read_quantity_field(texts[1], row.y)) refuse_field(i, column[1], texts[1], *refused);
        if (const auto refused = read_count_field(texts[2], row.a)) refuse_field(i, column[2], texts[2], *refused);
        if (const auto refused = read_count_field(texts[3], row.b)) refuse_field(i, column[3], texts[3], *refused);
        if (!row_total_fits(row.a, row.b)) refuse_field(i, column[3], texts[3], {ROW_TOTAL_RULE, ""});
        row.n = row.a + row.b;
        data.rows.push_back(row);
    }
    return data;
}

const char* tail_name(Tail tail) { return tail == Tail::upper ? "upper" : "lower"; }

// The standard error and the two bounds come from monte_carlo_error for the same count and
// replicates, while p is passed on as the test holds it. Both the single-parameter tests and the
// joint test use this shape.
Rcpp::List proportion_list(const TailTest& test, int replicates) {
    const ProportionError error = monte_carlo_error(test.count, replicates);
    return Rcpp::List::create(Rcpp::Named("tail") = tail_name(test.tail), Rcpp::Named("count") = test.count,
                              Rcpp::Named("replicates") = replicates, Rcpp::Named("p") = test.p,
                              Rcpp::Named("p_plus_one") = p_plus_one(test.count, replicates),
                              Rcpp::Named("se") = error.standard_error, Rcpp::Named("lower") = error.lower,
                              Rcpp::Named("upper") = error.upper);
}

Rcpp::List test_list(const MonteCarloTest& made, int replicates, const std::vector<double>& sample) {
    Rcpp::NumericVector quantiles(REPORTED_QUANTILES.size());
    Rcpp::NumericVector probabilities(REPORTED_QUANTILES.size());
    for (std::size_t i = 0; i < REPORTED_QUANTILES.size(); ++i) {
        probabilities[static_cast<R_xlen_t>(i)] = REPORTED_QUANTILES[i];
        quantiles[static_cast<R_xlen_t>(i)] = sample_quantile(sample, REPORTED_QUANTILES[i]);
    }
    return Rcpp::List::create(
        Rcpp::Named("name") = std::string(made.name), Rcpp::Named("parameter") = statistic_name(made.statistic),
        Rcpp::Named("null_r") = made.null.r, Rcpp::Named("null_t") = made.null.t,
        Rcpp::Named("estimate") = made.estimate, Rcpp::Named("proportion") = proportion_list(made.test, replicates),
        Rcpp::Named("quantile_probabilities") = probabilities, Rcpp::Named("quantiles") = quantiles);
}

// An interval's end: its value when found, else NA with the farthest point followed.
Rcpp::List end_list(const IntervalEnd& end) {
    return Rcpp::List::create(Rcpp::Named("found") = end.found, Rcpp::Named("value") = end.found ? end.value : NA_REAL,
                              Rcpp::Named("followed_to") = end.found ? NA_REAL : end.value);
}

Rcpp::List intervals_list(const ProfileIntervals& intervals, double level) {
    const bool computed = intervals.outcome == ProfileOutcome::computed;
    return Rcpp::List::create(
        Rcpp::Named("computed") = computed, Rcpp::Named("level") = level,
        Rcpp::Named("threshold") = intervals.threshold,
        Rcpp::Named("log_likelihood_max") = computed ? intervals.log_likelihood_max : NA_REAL,
        Rcpp::Named("r_at_max") = computed ? intervals.r_at_max : NA_REAL,
        Rcpp::Named("t_at_max") = computed ? intervals.t_at_max : NA_REAL,
        Rcpp::Named("r_lower") = end_list(intervals.r.lower), Rcpp::Named("r_upper") = end_list(intervals.r.upper),
        Rcpp::Named("t_lower") = end_list(intervals.t.lower), Rcpp::Named("t_upper") = end_list(intervals.t.upper));
}

// Why a chi-square p is NA: the phrase, or NA where the p is given.
Rcpp::CharacterVector reason_vector(std::string_view reason) {
    if (reason.empty()) return Rcpp::CharacterVector::create(NA_STRING);
    return Rcpp::CharacterVector::create(std::string(reason));
}

Rcpp::List goodness_list(const GoodnessOfFit& fit) {
    if (!fit.computed)
        return Rcpp::List::create(Rcpp::Named("computed") = false, Rcpp::Named("reason") = std::string(fit.reason));
    return Rcpp::List::create(
        Rcpp::Named("computed") = true, Rcpp::Named("r") = fit.r, Rcpp::Named("t") = fit.t,
        Rcpp::Named("rows") = fit.rows,
        // Below 1 they mean nothing: NA, as the program's JSON writes null.
        Rcpp::Named("degrees_of_freedom") = fit.degrees_of_freedom >= 1 ? fit.degrees_of_freedom : NA_INTEGER,
        Rcpp::Named("deviance") = fit.deviance, Rcpp::Named("deviance_p") = fit.deviance_p,
        Rcpp::Named("pearson_chi_square") = fit.pearson, Rcpp::Named("pearson_p") = fit.pearson_p,
        Rcpp::Named("dispersion") = fit.dispersion, Rcpp::Named("deviance_dispersion") = fit.deviance_dispersion,
        Rcpp::Named("chi_square_reason") = reason_vector(fit.chi_square_reason),
        Rcpp::Named("monte_carlo_replicates") = fit.replicates,
        Rcpp::Named("deviance_monte_carlo_p") = fit.deviance_monte_carlo_p,
        Rcpp::Named("pearson_monte_carlo_p") = fit.pearson_monte_carlo_p);
}

// How often R's thread asks R for an interrupt while the test runs.
constexpr std::chrono::milliseconds INTERRUPT_CHECK_INTERVAL{50};

// The test on a thread of its own while R's thread looks for an interrupt
// (above). An exception of the test is thrown again here.
std::optional<DataSetAnalysis> analyse_watching_interrupts(const AnalysisJob& job, const LikelihoodModel& model,
                                                           const PowerRequest& power) {
    std::mutex mutex;
    std::condition_variable finished_signal;
    bool finished = false;  // guarded by mutex; found and failure are set before it
    std::optional<DataSetAnalysis> found;
    std::exception_ptr failure;
    {
        // Last, so that it is the first to go: leaving by an exception, its
        // destructor requests the stop and waits for the thread.
        std::jthread runner([&](std::stop_token stop) {
            try {
                found = analyse_data_set(job, model, {}, nullptr, stop);
                if (found && !power.alternatives.empty()) {
                    try {
                        found->power =
                            power_of_tests(job, found->samples, power_job(job, power.alternatives, power.replicates),
                                           power, nullptr, stop);
                    } catch (const std::bad_alloc&) {
                        found.reset();
                    }
                }
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            finished_signal.notify_one();
        });
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished_signal.wait_for(lock, INTERRUPT_CHECK_INTERVAL, [&] { return finished; })) {
            lock.unlock();
            Rcpp::checkUserInterrupt();
            lock.lock();
        }
    }
    if (failure) std::rethrow_exception(failure);
    return found;
}

FitMethod fit_method(const std::string& word) {
    const std::optional<FitMethod> method = fit_method_of_word(word);
    if (!method) refuse("fit must be \"simplex\" or \"newton\", not \"" + word + "\"");
    return *method;
}

// No value means no request, which leaves the choice to choose_analysis_generator. Names match
// exactly, so "Classic" is refused.
std::optional<GeneratorKind> generator_asked_for(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name == "classic") return GeneratorKind::classic;
    if (name == "precise") return GeneratorKind::precise;
    refuse("generator must be \"classic\" or \"precise\", not \"" + name + "\"");
}

// A data set as the list that read_raffle_data() makes a data frame of.
Rcpp::List data_set_list(const DataSet& data) {
    Rcpp::NumericVector x, y, a, b;
    for (const DataRow& row : data.rows) {
        x.push_back(row.x);
        y.push_back(row.y);
        a.push_back(row.a);
        b.push_back(row.b);
    }
    return Rcpp::List::create(Rcpp::Named("x") = x, Rcpp::Named("y") = y, Rcpp::Named("a") = a, Rcpp::Named("b") = b,
                              Rcpp::Named("r0") = static_cast<double>(data.r0),
                              Rcpp::Named("t0") = static_cast<double>(data.t0),
                              Rcpp::Named("declared_rows") = data.declared_rows,
                              Rcpp::Named("fields_after_rows") = static_cast<double>(data.fields_after_rows),
                              Rcpp::Named("fields_after_rows_is_lower_bound") = data.fields_after_rows_is_lower_bound);
}

}  // namespace

// The data file at `path`, read as the program reads a data file it is
// given (either form, data/data_file_reader.h), or an R error with the
// reader's refusal. columns (four names), null (r0 and t0) and by are the
// program's --columns, --null and --by, each NULL when not given. With by,
// the groups' lists, named by their values, in the order they first appear.
// [[Rcpp::export(.read_data_file)]]
Rcpp::List read_data_file(const std::string& path, const std::string& shown,
                          Rcpp::Nullable<Rcpp::CharacterVector> columns, Rcpp::Nullable<Rcpp::NumericVector> null,
                          Rcpp::Nullable<Rcpp::String> by) {
    DataReading reading;
    if (columns.isNotNull()) {
        const Rcpp::CharacterVector given(columns.get());
        std::vector<std::string> names;
        for (R_xlen_t i = 0; i < given.size(); ++i) names.emplace_back(given[i]);
        if (const std::optional<std::string> refused = column_names_refusal(names)) refuse("columns: " + *refused);
        for (std::size_t i = 0; i < reading.columns.size(); ++i) reading.columns[i] = names[i];
    }
    if (null.isNotNull()) {
        const Rcpp::NumericVector given(null.get());
        if (given.size() != 2) refuse("null must be two numbers, r0 and t0");
        const GivenNullReading read = read_null_hypothesis(double_text(given[0]), double_text(given[1]));
        if (!read.null) refuse("null: " + read.refusal);
        reading.null = read.null;
    }
    if (by.isNotNull()) {
        reading.by = std::string(Rcpp::String(by.get()).get_cstring());
        if (reading.by->empty()) refuse("by must name a column");
    }

    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) refuse("Cannot open " + shown + (errno != 0 ? ": " + std::string(std::strerror(errno)) : ""));
    std::string text(DATA_TEXT_LIMIT, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) refuse("Cannot read " + shown);
    text.resize(static_cast<std::size_t>(file.gcount()));
    const bool complete = text.size() < DATA_TEXT_LIMIT || file.peek() == std::char_traits<char>::eof();
    const DataFileOutcome read = read_data_file_text(text, complete, shown, reading);
    if (read.groups.empty()) {
        std::string refusal = read.refusal;
        while (!refusal.empty() && (refusal.back() == '\n' || refusal.back() == '\r')) refusal.pop_back();
        refuse(refusal);
    }
    if (!reading.by) return data_set_list(read.groups.front().data);
    Rcpp::List groups;
    Rcpp::CharacterVector values;
    for (const DataGroup& group : read.groups) {
        groups.push_back(data_set_list(group.data));
        values.push_back(group.value);
    }
    groups.attr("names") = values;
    return groups;
}

// The whole test. names are the four columns' names in R, for messages;
// seed is a whole number from 0 to 2^32 - 1, replicates at least 1, threads 0
// for one per processor, generator "" for the default rule; free_r_test asks
// for the fourth test, of t = 0 with r left free. table_name names the run's
// line of the program's --table. fit is "simplex" or "newton", --fit's words.
// power_r and power_t, of one length, are the alternatives whose power is
// found (none: no power), with power_replicates data sets each and the level
// alpha.
// [[Rcpp::export(.run_test)]]
Rcpp::List run_test(Rcpp::NumericVector x, Rcpp::NumericVector y, Rcpp::NumericVector a, Rcpp::NumericVector b,
                    Rcpp::CharacterVector names, double r0, double t0, double fields_after_rows,
                    bool fields_after_rows_is_lower_bound, double seed, int replicates, int threads,
                    const std::string& generator_name_asked, bool free_r_test, const std::string& table_name,
                    const std::string& table_group, const std::string& fit, Rcpp::NumericVector power_r,
                    Rcpp::NumericVector power_t, int power_replicates, double alpha) {
    PowerRequest power{{}, power_replicates, alpha, std::nullopt};
    for (R_xlen_t i = 0; i < std::min(power_r.size(), power_t.size()); ++i)
        power.alternatives.push_back({power_r[i], power_t[i]});
    SamplingPlan plan;
    plan.fits = fit_method(fit);
    plan.replicates = replicates;
    // threads 0: one for each processor the process may use.
    plan.threads = threads > 0 ? threads : available_processors().count;
    const TestOptions options{free_r_test, !power.alternatives.empty()};
    DataSet read =
        data_set_from_columns(x, y, a, b, names, r0, t0, fields_after_rows, fields_after_rows_is_lower_bound);
    // Refused before anything is allocated when it would not fit, counting
    // the R vectors the samples are copied into: those of the tail tests.
    const MemoryLimit limit = memory_limit();
    plan.memory_limit = limit.available();
    plan.memory_per_thread = limit.per_thread;
    plan.copied_bytes_per_replicate = tail_tests_of(tested_hypotheses(read, options)).size() * sizeof(double);
    const AnalysisJob job = analysis_job(RunSeed{static_cast<std::uint32_t>(seed)}, plan,
                                         generator_asked_for(generator_name_asked), options, std::move(read));
    const DataSet& data = job.data;
    const GeneratorChoice& generator = job.plan.source;
    const LikelihoodModel model(data);

    std::optional<DataSetAnalysis> found;
    try {
        found = analyse_watching_interrupts(job, model, power);
    } catch (const MemoryShortfall& shortfall) {
        refuse(memory_shortfall_text(shortfall, {memory_limit_name(limit.kind), limit.bytes, limit.held}));
    }
    if (!found) refuse("Cannot hold the samples of " + std::to_string(replicates) + " replicates");

    const TailTests& tests = found->tests;
    const bool newton = found->observed->method == FitMethod::newton;
    const auto evaluations = static_cast<double>(tests.observed.evaluations);
    const double null_r = data.r0;
    const double null_t = data.t0;
    Rcpp::List test_lists;
    Rcpp::List samples;
    for (const MonteCarloTest& test : tests.tests) {
        const std::vector<double>& sample = found->samples.of(test.hypothesis, test.statistic);
        test_lists.push_back(test_list(test, tests.replicates, sample));
        samples[std::string(test.name)] = Rcpp::wrap(sample);
    }

    const JointTest& joint = found->joint;
    const Rcpp::List joint_list = Rcpp::List::create(
        Rcpp::Named("statistic") = joint.statistic, Rcpp::Named("null_r") = null_r, Rcpp::Named("null_t") = null_t,
        Rcpp::Named("proportion") = proportion_list(joint.test, joint.replicates),
        Rcpp::Named("chi_square_degrees_of_freedom") = 2, Rcpp::Named("chi_square_p") = joint.chi_square_p,
        Rcpp::Named("chi_square_reason") = reason_vector(joint.chi_square_reason));

    Rcpp::CharacterVector warning_kinds, warning_messages;
    for (const RunWarning& warning : found->warnings) {
        warning_kinds.push_back(warning_name(warning.kind));
        warning_messages.push_back(warning_message(warning));
    }

    const std::string summary = run_summary_text({data,
                                                  tests,
                                                  found->statistics,
                                                  joint,
                                                  found->warnings,
                                                  job.seed.value,
                                                  generator_name(generator.kind),
                                                  {},
                                                  job.plan.fits});
    BatchTableEntry entry;
    entry.file = table_name;
    // Under by =, the group's value in the table's group column, as the program's --by gives it.
    if (!table_group.empty()) entry.group = table_group;
    entry.seed = job.seed.value;
    entry.replicates = replicates;
    entry.data = &data;
    entry.tests = &tests;
    entry.statistics = &found->statistics;
    entry.joint = &joint;
    entry.warnings = &found->warnings;
    entry.generator = generator;
    entry.fit = job.plan.fits;

    Rcpp::List result = Rcpp::List::create(
        Rcpp::Named("version") = PROGRAM_VERSION, Rcpp::Named("seed") = seed, Rcpp::Named("replicates") = replicates,
        Rcpp::Named("threads") = found->replicates.threads, Rcpp::Named("blocks") = found->replicates.blocks,
        Rcpp::Named("generator") = Rcpp::List::create(Rcpp::Named("name") = generator_name(generator.kind),
                                                      Rcpp::Named("reason") = generator_reason_name(generator.reason),
                                                      Rcpp::Named("message") = generator_reason_text(generator),
                                                      Rcpp::Named("note") = generator_needs_note(generator)),
        Rcpp::Named("observed") =
            Rcpp::List::create(Rcpp::Named("r") = tests.observed.r, Rcpp::Named("t") = tests.observed.t,
                               Rcpp::Named("log_likelihood") = found->statistics.log_likelihood,
                               // The simplex's evaluations or Newton's passes, the other NA.
                               Rcpp::Named("evaluations") = newton ? NA_REAL : evaluations,
                               Rcpp::Named("passes") = newton ? evaluations : NA_REAL,
                               Rcpp::Named("stopped_by_limit") = tests.observed.stopped_by_limit),
        Rcpp::Named("tests") = test_lists, Rcpp::Named("joint") = joint_list,
        Rcpp::Named("intervals") = intervals_list(found->statistics.intervals, 0.95),
        Rcpp::Named("goodness_of_fit") = goodness_list(found->statistics.goodness),
        Rcpp::Named("warnings") =
            Rcpp::List::create(Rcpp::Named("kind") = warning_kinds, Rcpp::Named("message") = warning_messages),
        Rcpp::Named("samples") = samples);
    // (Rcpp::List::create takes at most 20 elements.)
    result["null"] = Rcpp::NumericVector::create(null_r, null_t);
    result["fit"] = fit_method_word(job.plan.fits);
    result["summary"] = summary.substr(2);  // without the two line ends that set it apart from the results
    result["picture"] = reference_plot_svg(tests, found->samples);
    const std::vector<std::string_view> test_names = tail_test_names(options);
    result["table_header"] = batch_table_header(test_names);
    result["table_row"] = batch_table_row(entry, test_names);
    if (!found->power.empty()) {
        Rcpp::NumericVector r1, t1, power_values, standard_errors;
        Rcpp::IntegerVector rejections;
        Rcpp::CharacterVector power_tests;
        for (const AlternativePower& alternative : found->power)
            for (const TestPower& test : alternative.tests) {
                r1.push_back(alternative.alternative.r);
                t1.push_back(alternative.alternative.t);
                power_tests.push_back(test.name);
                rejections.push_back(test.rejections);
                power_values.push_back(test.power);
                standard_errors.push_back(test.standard_error);
            }
        result["power"] =
            Rcpp::List::create(Rcpp::Named("r1") = r1, Rcpp::Named("t1") = t1, Rcpp::Named("test") = power_tests,
                               Rcpp::Named("rejections") = rejections, Rcpp::Named("power") = power_values,
                               Rcpp::Named("standard_error") = standard_errors);
    }
    result["p_bounds"] = Rcpp::CharacterVector::create(reciprocal_bound_text(static_cast<long long>(replicates) + 1));
    // What the run found and did not warn of (the JSON's notes).
    Rcpp::CharacterVector note_kinds, note_messages;
    for (const RunWarning& note : found->notes) {
        note_kinds.push_back(warning_name(note.kind));
        note_messages.push_back(warning_message(note));
    }
    result["notes"] = Rcpp::List::create(Rcpp::Named("kind") = note_kinds, Rcpp::Named("message") = note_messages);
    return result;
}

// The profile-likelihood intervals of the data set's observed counts at the
// level (0 < level < 1), from the fit of the run's method, as the run's own
// at 0.95.
// [[Rcpp::export(.profile_intervals)]]
Rcpp::List profile_intervals_of(Rcpp::NumericVector x, Rcpp::NumericVector y, Rcpp::NumericVector a,
                                Rcpp::NumericVector b, Rcpp::CharacterVector names, double level,
                                std::string fit = "simplex") {
    if (!(level > 0.0 && level < 1.0)) refuse("level must be a number between 0 and 1");
    const DataSet data = data_set_from_columns(x, y, a, b, names, 1.0, 1.0, 0.0, false);
    const LikelihoodModel model(data);
    const ObservedFit observed = fit_observed(model, fit_method(fit));
    return intervals_list(profile_intervals_at_level(observed, level), level);
}

// Each text as a double, correctly rounded (the table's numbers are the
// shortest texts of their doubles, which R's own reader need not read back
// to the bit); NA for an empty text.
// [[Rcpp::export(.exact_numbers)]]
Rcpp::NumericVector exact_numbers(Rcpp::CharacterVector texts) {
    Rcpp::NumericVector values(texts.size());
    for (R_xlen_t i = 0; i < texts.size(); ++i) {
        if (Rcpp::CharacterVector::is_na(texts[i])) {
            values[i] = NA_REAL;
            continue;
        }
        const std::string text = Rcpp::as<std::string>(texts[i]);
        double value = NA_REAL;
        const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
        values[i] = text.empty() || read.ec != std::errc() || read.ptr != text.data() + text.size() ? NA_REAL : value;
    }
    return values;
}
