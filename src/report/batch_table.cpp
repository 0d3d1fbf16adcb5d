#include "report/batch_table.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace raffle {

namespace {

// A field as CSV writes it, quoted only where it must be.
std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// A field of text (a name, a message) that a spreadsheet reads as text: one
// that begins with a character that starts a formula (=, +, - or @), or with a
// tab or a carriage return, which spreadsheets may drop before reading one,
// gets an apostrophe in front, the spreadsheets' mark of text. "-" alone,
// standard input's name, is no formula and stays as it is. Numbers are not
// text fields: -0.5 stays a number.
std::string text_field(std::string_view text) {
    constexpr std::string_view FORMULA_STARTS = "=+-@\t\r";
    const bool formula_start = !text.empty() && FORMULA_STARTS.find(text.front()) != std::string_view::npos;
    if (!formula_start || text == "-") return std::string(text);
    std::string field(1, '\'');
    field.append(text);
    return field;
}

// A double in the JSON report's form; empty when it is not finite.
std::string number(double value) {
    // The library would write a NaN or an infinity as null, which is not an empty field.
    if (!std::isfinite(value)) return {};
    return nlohmann::json(value).dump();
}

// An estimate: a number, or Inf or -Inf where it is infinite (NaN, which no
// fit gives, empty as any number that does not exist).
std::string estimate(double value) {
    if (std::isinf(value)) return value > 0.0 ? "Inf" : "-Inf";
    return number(value);
}

// The value of an end that was not found is no bound, so its field stays empty.
std::string interval_end(const IntervalEnd& end) { return end.found ? number(end.value) : std::string(); }

const char* tail_name(Tail tail) { return tail == Tail::upper ? "upper" : "lower"; }

std::vector<std::string> column_names(std::span<const std::string_view> test_names) {
    std::vector<std::string> names = {"file", "group", "seed", "replicates", "generator", "r0",      "t0",
                                      "rows", "r",     "t",    "r_lower",    "r_upper",   "t_lower", "t_upper"};
    for (const std::string_view test : test_names)
        for (const char* part : {"_tail", "_count", "_p"}) names.push_back(std::string(test) + part);
    for (const char* name : {"joint_statistic", "joint_count", "joint_p", "joint_chi_square_p", "deviance",
                             "deviance_p", "pearson_chi_square", "pearson_p", "degrees_of_freedom", "dispersion",
                             "warnings", "error", "fit", "deviance_monte_carlo_p", "pearson_monte_carlo_p"})
        names.emplace_back(name);
    return names;
}

void add_power_names(const PowerColumns& power, std::vector<std::string>& names) {
    for (std::size_t k = 1; k <= power.alternatives.size(); ++k) {
        const std::string prefix = "power_" + std::to_string(k) + "_";
        names.push_back(prefix + "r1");
        names.push_back(prefix + "t1");
        for (const std::string& test : power.tests) {
            names.push_back(prefix + test);
            names.push_back(prefix + test + "_se");
        }
    }
}

// The power fields of a tested data set: each alternative's r1 and t1 as
// asked, then each test's power and standard error.
void add_power_fields(const PowerColumns& power, const std::vector<AlternativePower>* found,
                      std::vector<std::string>& fields) {
    for (std::size_t k = 0; k < power.alternatives.size(); ++k) {
        fields.push_back(number(power.alternatives[k].r));
        fields.push_back(number(power.alternatives[k].t));
        for (const std::string& test : power.tests) {
            const TestPower* made = nullptr;
            if (found != nullptr && k < found->size())
                for (const TestPower& candidate : (*found)[k].tests)
                    if (candidate.name == test) made = &candidate;
            fields.push_back(made != nullptr ? number(made->power) : std::string());
            fields.push_back(made != nullptr ? number(made->standard_error) : std::string());
        }
    }
}

std::string joined(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        line += csv_field(fields[i]);
    }
    return line + "\n";
}

}  // namespace

std::string batch_table_header(std::span<const std::string_view> test_names, const PowerColumns& power) {
    std::vector<std::string> names = column_names(test_names);
    add_power_names(power, names);
    return joined(names);
}

std::string batch_table_row(const BatchTableEntry& entry, std::span<const std::string_view> test_names,
                            const PowerColumns& power) {
    std::vector<std::string> fields = {text_field(entry.file), text_field(entry.group.value_or("")),
                                       std::to_string(entry.seed), std::to_string(entry.replicates)};
    const std::vector<std::string> names = column_names(test_names);
    if (entry.data == nullptr) {
        fields.resize(names.size());
        const auto place = [&](std::string_view name) {
            return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
        };
        fields[place("error")] = text_field(entry.error);
        fields[place("fit")] = fit_method_word(entry.fit);
        std::vector<std::string> power_names;
        add_power_names(power, power_names);
        fields.resize(names.size() + power_names.size());
        return joined(fields);
    }
    const DataSet& data = *entry.data;
    const TailTests& tests = *entry.tests;
    const ObservedStatistics& statistics = *entry.statistics;
    fields.push_back(text_field(generator_name(entry.generator.kind)));
    fields.push_back(number(data.r0));
    fields.push_back(number(data.t0));
    fields.push_back(std::to_string(data.row_count()));
    fields.push_back(estimate(tests.observed.r));
    fields.push_back(estimate(tests.observed.t));
    const ProfileIntervals& intervals = statistics.intervals;
    const bool intervals_computed = intervals.outcome == ProfileOutcome::computed;
    for (const IntervalEnd* end : {&intervals.r.lower, &intervals.r.upper, &intervals.t.lower, &intervals.t.upper})
        fields.push_back(intervals_computed ? interval_end(*end) : std::string());
    for (const std::string_view name : test_names) {
        const MonteCarloTest* made = tests.find(name);
        if (made == nullptr) {
            fields.resize(fields.size() + 3);
            continue;
        }
        fields.push_back(text_field(tail_name(made->test.tail)));
        fields.push_back(std::to_string(made->test.count));
        fields.push_back(number(made->test.p));
    }
    const JointTest& joint = *entry.joint;
    fields.push_back(number(joint.statistic));
    fields.push_back(std::to_string(joint.test.count));
    fields.push_back(number(joint.test.p));
    fields.push_back(number(joint.chi_square_p));
    const GoodnessOfFit& fit = statistics.goodness;
    if (fit.computed) {
        for (const double value : {fit.deviance, fit.deviance_p, fit.pearson, fit.pearson_p})
            fields.push_back(number(value));
        // Below 1 they mean nothing, as the p-values and the dispersion they would give.
        fields.push_back(fit.degrees_of_freedom >= 1 ? std::to_string(fit.degrees_of_freedom) : std::string());
        fields.push_back(number(fit.dispersion));
    } else {
        fields.resize(fields.size() + 6);
    }
    std::string kinds;
    for (const RunWarning& warning : *entry.warnings) {
        if (!kinds.empty()) kinds += ';';
        kinds += warning_name(warning.kind);
    }
    fields.push_back(text_field(kinds));
    fields.emplace_back();  // no error
    fields.push_back(fit_method_word(entry.fit));
    fields.push_back(number(fit.deviance_monte_carlo_p));
    fields.push_back(number(fit.pearson_monte_carlo_p));
    add_power_fields(power, entry.power, fields);
    return joined(fields);
}

}  // namespace raffle
