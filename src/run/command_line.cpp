/*
 * Turns the program's arguments into a CommandLine, which carries an action together with the
 * settings read so far or a refusal's message. parse_command_line goes through the arguments from
 * left to right, finds each long option in LONG_OPTIONS, settles its value and hands both to
 * apply, which checks the value and stores it in the settings. The helpers below it report a bad
 * value as a plain sentence, or as an empty optional that their caller turns into one, and refusal
 * makes the final message of it. The first refusal ends the parsing. An option given twice keeps
 * its last value, except that --power adds an alternative each time.
 */
#include "run/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "data/data_file_reader.h"
#include "text/quoted_text.h"

namespace raffle {

namespace {

// A kind links an option's row in LONG_OPTIONS to its case in apply, so a new option needs an
// entry in all three places, and its lines in help_text. The switch in apply has no default, which
// lets a compiler that checks enumerations point out a kind left without a case.
enum class OptionKind {
    seed,
    replicates,
    threads,
    generator,
    fit,
    no_wait,
    directory,
    json,
    samples,
    plot,
    summary,
    free_r_test,
    power,
    power_replicates,
    alpha,
    power_curve,
    power_csv,
    power_plot,
    trials_for_power,
    power_test,
    table,
    output_dir,
    columns,
    null,
    by,
    help,
    version
};

struct OptionName {
    std::string_view name;  // without the leading "--"
    OptionKind kind;
    // When true, the parser takes the text after "=" or else the whole next argument, and refuses
    // the option if there is neither. When false, a value attached with "=" is refused.
    bool takes_value;
};

// Names are compared whole and with case, so "--rep" does not stand for --replicates. The order of
// the rows has no effect as long as each name appears once. The short forms -h and -C are not
// listed, because the parser matches them itself.
constexpr OptionName LONG_OPTIONS[] = {
    {"seed", OptionKind::seed, true},
    {"replicates", OptionKind::replicates, true},
    {"threads", OptionKind::threads, true},
    {"generator", OptionKind::generator, true},
    {"fit", OptionKind::fit, true},
    {"no-wait", OptionKind::no_wait, false},
    {"directory", OptionKind::directory, true},
    {"json", OptionKind::json, true},
    {"samples", OptionKind::samples, true},
    {"plot", OptionKind::plot, true},
    {"help", OptionKind::help, false},
    {"version", OptionKind::version, false},
    {"summary", OptionKind::summary, false},
    {"free-r-test", OptionKind::free_r_test, false},
    {"power", OptionKind::power, true},
    {"power-replicates", OptionKind::power_replicates, true},
    {"alpha", OptionKind::alpha, true},
    {"power-curve", OptionKind::power_curve, true},
    {"power-csv", OptionKind::power_csv, true},
    {"power-plot", OptionKind::power_plot, true},
    {"trials-for-power", OptionKind::trials_for_power, true},
    {"power-test", OptionKind::power_test, true},
    {"table", OptionKind::table, true},
    {"output-dir", OptionKind::output_dir, true},
    {"columns", OptionKind::columns, true},
    {"null", OptionKind::null, true},
    {"by", OptionKind::by, true},
};

// An argument as a refusal shows it: quoted, escaped and cut short.
std::string quoted(std::string_view argument) { return quoted_text(argument, {.quote = '\''}); }

// Starts from a fresh CommandLine, so the settings gathered before the refusal are dropped. The
// text comes without the program's name and without a line end, as both are added here.
CommandLine refusal(std::string text) {
    CommandLine line;
    line.action = CommandAction::refuse;
    line.message = std::string(PROGRAM_NAME) + ": " + text + "\n";
    return line;
}

// A whole decimal number from minimum to maximum: digits only, no sign, no spaces.
std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t minimum, std::uint64_t maximum) {
    if (text.empty()) return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    // A number too large for 64 bits comes back as an error and does not wrap:
    // 18446744073709551616 is refused even where the maximum would be the largest 64-bit value.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

// A count: a whole number from minimum to maximum, written as whole_number
// takes it or with a fraction and an exponent (1e5, 2.5e4, 100000.0) when its
// value is whole. Worked out on the digits, so that no rounding can make a
// value whole or move it into range.
std::optional<std::uint64_t> whole_count(std::string_view text, std::uint64_t minimum, std::uint64_t maximum) {
    std::size_t position = 0;
    // The value is held as its digits without the point, and a power of ten to apply to them. For
    // "2.5e4" the digits are "25" with one fraction digit, the exponent is 4 and the shift 4 - 1 =
    // 3, so three zeros are appended and whole_number reads "25000".
    std::string digits;
    std::size_t fraction_digits = 0;
    const auto is_digit = [&] { return position < text.size() && text[position] >= '0' && text[position] <= '9'; };
    for (; is_digit(); ++position) digits += text[position];
    if (position < text.size() && text[position] == '.') {
        for (++position; is_digit(); ++position, ++fraction_digits) digits += text[position];
    }
    // Digits on one side of the point are enough: "5." is 5 and ".5e1" is 5 too, while "." alone
    // or "e5" has none and is refused.
    if (digits.empty()) return std::nullopt;
    // The exponent, held within a bound past which no value with these
    // digits has 20 digits or fewer and is whole, so that it cannot overflow.
    const long long exponent_bound = static_cast<long long>(text.size()) + 21;
    long long exponent = 0;
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        ++position;
        const bool negative = position < text.size() && text[position] == '-';
        if (position < text.size() && (text[position] == '-' || text[position] == '+')) ++position;
        // An exponent mark must be followed by at least one digit after its optional sign, so "1e"
        // and "1e+" are refused and not read as 1.
        if (!is_digit()) return std::nullopt;
        // The bound is applied at every digit, so the product stays small however many digits
        // follow. In "1e99999" the text has 7 characters and the bound is 28: the exponent goes 9,
        // then 28, and stays there, which is still far enough for the length check below to refuse
        // the value.
        for (; is_digit(); ++position) exponent = std::min(exponent_bound, exponent * 10 + (text[position] - '0'));
        if (negative) exponent = -exponent;
    }
    if (position != text.size()) return std::nullopt;

    // Leading zeros go first, so that the length of what is left is the number of digits that
    // count. For a text of zeros alone the search finds nothing and returns npos; the min turns
    // that into the full length, and the digits become empty.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    long long shift = exponent - static_cast<long long>(fraction_digits);
    // Zero is zero whatever its exponent, so "0e99" and "0.00" both end here. The range still
    // applies: with a minimum of 1, as for --replicates, it is refused.
    if (digits.empty()) return whole_number("0", minimum, maximum);
    if (shift < 0) {
        // The digits past the point must all be zeros.
        const auto dropped = static_cast<std::size_t>(-shift);
        // The first digit is not zero here, so dropping as many digits as there are, or more,
        // means a value between 0 and 1, which is not whole. Otherwise "1500e-2" drops its last
        // two zeros and gives 15, while "2.55e1" would drop a 5 and is refused.
        if (dropped >= digits.size() || digits.find_first_not_of('0', digits.size() - dropped) != std::string::npos)
            return std::nullopt;
        digits.resize(digits.size() - dropped);
        shift = 0;
    }
    // The largest 64-bit value has 20 digits, so anything longer is out of range. Refusing it here
    // also limits the zeros appended next. The shift is 0 or more by now, which the conversion to
    // an unsigned size needs.
    if (static_cast<long long>(digits.size()) + shift > 20) return std::nullopt;
    digits.append(static_cast<std::size_t>(shift), '0');
    return whole_number(digits, minimum, maximum);
}

// The text without the spaces and tabs around it.
std::string_view without_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The parts of a value between its commas, each without the blanks around it.
std::vector<std::string> comma_parts(std::string_view value) {
    // Empty parts are kept, so there is one part more than there are commas: "1,,2" gives three
    // parts, the middle one empty, and an empty value gives one empty part. The callers that need
    // two numbers rely on this when they compare the count.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = value.find(',', start);
        parts.emplace_back(
            without_blanks(value.substr(start, comma == std::string_view::npos ? value.npos : comma - start)));
        if (comma == std::string_view::npos) return parts;
        start = comma + 1;
    }
}

std::string invalid_value(std::string_view option, std::string_view value, const std::string& reason) {
    return "invalid value " + quoted(value) + " for " + std::string(option) + ": " + reason;
}

std::string invalid_number(std::string_view option, std::string_view value, std::uint64_t minimum,
                           std::uint64_t maximum) {
    return "invalid value " + quoted(value) + " for " + std::string(option) + ": expected a whole number from " +
           std::to_string(minimum) + " to " + std::to_string(maximum);
}

// A finite real number, the whole text in the form std::from_chars reads.
std::optional<double> finite_number(std::string_view text) {
    // std::from_chars also reads "inf" and "nan", which is why the result is tested for being
    // finite. It skips no leading blanks and takes no leading plus sign, so callers that allow
    // blanks remove them first. Checking the end refuses trailing text, as in "0.5x", and a number
    // outside the range of a double, such as "1e999", comes back as an error.
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// An alternative R1,T1 of the model's range: each finite and not negative.
std::optional<std::string> read_alternative(std::string_view shown, std::string_view value, RunSettings& settings) {
    const std::vector<std::string> parts = comma_parts(value);
    if (parts.size() != 2) return invalid_value(shown, value, "expected two numbers R1,T1");
    const std::optional<double> r = finite_number(parts[0]);
    const std::optional<double> t = finite_number(parts[1]);
    if (!r || !t || *r < 0.0 || *t < 0.0)
        return invalid_value(shown, value, "r1 and t1 must be finite numbers of 0 or more");
    // Appended, not assigned, so each further --power adds its alternative after the earlier ones
    // in the order given.
    settings.power.alternatives.push_back({*r, *t});
    return std::nullopt;
}

// A grid R=LO:HI:STEPS or T=LO:HI:STEPS: LO < HI, both finite and not
// negative, 2 to MAX_CURVE_STEPS steps.
constexpr int MAX_CURVE_STEPS = 1000;
std::optional<std::string> read_curve(std::string_view shown, std::string_view value, RunSettings& settings) {
    // Blanks around the whole value and around each number are dropped, but none may stand between
    // the letter and the "=". A refusal shows the value as it was given, not this trimmed text.
    const std::string_view text = without_blanks(value);
    const std::string expected = "expected R=LO:HI:STEPS or T=LO:HI:STEPS";
    // The length is tested before the second character is read, and it also makes the substr(2)
    // below valid. "T=" alone passes this test, then leaves a single empty part and is refused for
    // not having three.
    if (text.size() < 2 || text[1] != '=') return invalid_value(shown, value, expected);
    PowerCurve curve;
    const char name = text[0];
    if (name == 'r' || name == 'R') {
        curve.parameter = CurveParameter::r;
    } else if (name == 't' || name == 'T') {
        curve.parameter = CurveParameter::t;
    } else {
        return invalid_value(shown, value, expected);
    }
    std::vector<std::string_view> parts;
    std::string_view rest = text.substr(2);
    // Each turn cuts off the part before the next colon, and what follows the last colon is added
    // after the loop. "0:2:21" gives "0", "2" and "21"; a missing or an extra colon changes the
    // count and is refused below.
    for (std::size_t colon = rest.find(':'); colon != std::string_view::npos; colon = rest.find(':')) {
        parts.push_back(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    parts.push_back(rest);
    if (parts.size() != 3) return invalid_value(shown, value, expected);
    const std::optional<double> low = finite_number(without_blanks(parts[0]));
    const std::optional<double> high = finite_number(without_blanks(parts[1]));
    // Equal bounds are refused as well, so the curve always has a width above zero. With LO at 0
    // or more, HI is then positive and needs no sign test of its own.
    if (!low || !high || *low < 0.0 || *high <= *low)
        return invalid_value(shown, value, "LO and HI must be finite numbers of 0 or more, LO below HI");
    const auto steps = whole_count(without_blanks(parts[2]), 2, MAX_CURVE_STEPS);
    if (!steps)
        return invalid_value(shown, value, "STEPS must be a whole number from 2 to " + std::to_string(MAX_CURVE_STEPS));
    curve.low = *low;
    curve.high = *high;
    curve.steps = static_cast<int>(*steps);
    // The curve is stored whole once all its parts have passed. There is room for one, so a later
    // --power-curve replaces it, unlike --power, which collects its alternatives.
    settings.power.curve = curve;
    return std::nullopt;
}

// Applies one option with its value; a message when the value is refused.
std::optional<std::string> apply(OptionKind kind, std::string_view shown, std::string_view value,
                                 RunSettings& settings) {
    // These limits are what make the conversions in the cases below lossless: a seed has to fit 32
    // unsigned bits, and a count of replicates an int.
    constexpr std::uint64_t SEED_MAX = std::numeric_limits<std::uint32_t>::max();
    constexpr std::uint64_t COUNT_MAX = std::numeric_limits<int>::max();
    switch (kind) {
        case OptionKind::seed: {
            // A seed is read by whole_number, not whole_count, so it must be written in plain
            // digits: "1e5" is a count of replicates but is refused as a seed.
            const auto number = whole_number(value, 0, SEED_MAX);
            if (!number) return invalid_number(shown, value, 0, SEED_MAX);
            settings.seed = static_cast<std::uint32_t>(*number);
            return std::nullopt;
        }
        case OptionKind::replicates: {
            const auto number = whole_count(value, 1, COUNT_MAX);
            if (!number) return invalid_number(shown, value, 1, COUNT_MAX);
            settings.replicates = static_cast<int>(*number);
            return std::nullopt;
        }
        case OptionKind::threads: {
            const auto number = whole_count(value, 1, MAX_THREADS);
            if (!number) return invalid_number(shown, value, 1, MAX_THREADS);
            settings.threads = static_cast<int>(*number);
            return std::nullopt;
        }
        case OptionKind::generator:
            if (value == "classic") {
                settings.generator = GeneratorKind::classic;
            } else if (value == "precise") {
                settings.generator = GeneratorKind::precise;
            } else {
                return "invalid value '" + std::string(value) + "' for " + std::string(shown) +
                       ": expected classic or precise";
            }
            return std::nullopt;
        case OptionKind::fit: {
            const std::optional<FitMethod> method = fit_method_of_word(value);
            if (!method)
                return "invalid value " + quoted(value) + " for " + std::string(shown) + ": expected simplex or newton";
            settings.fit = *method;
            return std::nullopt;
        }
        // The options without a value ignore the empty one passed to them. Each sets its field to
        // a fixed value, so giving it twice changes nothing, and no option sets it back.
        case OptionKind::no_wait: settings.wait_for_key = false; return std::nullopt;
        case OptionKind::summary: settings.summary = true; return std::nullopt;
        case OptionKind::free_r_test: settings.free_r_test = true; return std::nullopt;
        case OptionKind::power: return read_alternative(shown, value, settings);
        case OptionKind::power_curve: return read_curve(shown, value, settings);
        case OptionKind::trials_for_power: {
            const std::optional<double> target = finite_number(without_blanks(value));
            // The target is a fraction, so "0.8" passes, while "80" and the end points 0 and 1 are
            // refused. The level of --alpha is held to the same open range.
            if (!target || *target <= 0.0 || *target >= 1.0)
                return invalid_value(shown, value, "expected a power between 0 and 1, both excluded");
            settings.trials_for_power = *target;
            return std::nullopt;
        }
        case OptionKind::power_test: {
            const std::string_view name = without_blanks(value);
            // The names are compared as written, in lower case, so "T" is refused here although
            // --power-curve takes its parameter's letter in either case.
            if (name != "r" && name != "t" && name != "t_zero" && name != "joint")
                return invalid_value(shown, value, "expected r, t, t_zero or joint");
            settings.power_test = std::string(name);
            return std::nullopt;
        }
        case OptionKind::power_replicates: {
            const auto number = whole_count(value, 1, COUNT_MAX);
            if (!number) return invalid_number(shown, value, 1, COUNT_MAX);
            settings.power.replicates = static_cast<int>(*number);
            return std::nullopt;
        }
        case OptionKind::alpha: {
            const std::optional<double> level = finite_number(without_blanks(value));
            if (!level || *level <= 0.0 || *level >= 1.0)
                return invalid_value(shown, value, "expected a number between 0 and 1, both excluded");
            settings.power.alpha = *level;
            return std::nullopt;
        }
        case OptionKind::directory:
        case OptionKind::json:
        case OptionKind::samples:
        case OptionKind::plot:
        case OptionKind::power_csv:
        case OptionKind::power_plot:
        case OptionKind::table:
        case OptionKind::output_dir: {
            // An empty value does reach this point, from "--json=" or from an empty argument after
            // the option. Names are kept exactly as given, blanks included, unlike the column name
            // of --by.
            if (value.empty()) return "empty name for " + std::string(shown);
            // A lone "-" stands for standard output and is refused for the other names, the
            // directories among them. A file or directory really called "-" can still be given as
            // "./-".
            if (value == "-" && kind != OptionKind::json && kind != OptionKind::table)
                return std::string("standard output ('-') is only for --json and --table, not for ") +
                       std::string(shown);
            // The last arm, settings.plot, takes whatever kind the others do not name. A kind
            // added to the case labels above without an arm of its own here would overwrite the
            // plot's name.
            std::optional<std::string>& target = kind == OptionKind::directory    ? settings.directory
                                                 : kind == OptionKind::json       ? settings.json
                                                 : kind == OptionKind::samples    ? settings.samples
                                                 : kind == OptionKind::table      ? settings.table
                                                 : kind == OptionKind::output_dir ? settings.output_directory
                                                 : kind == OptionKind::power_csv  ? settings.power_csv
                                                 : kind == OptionKind::power_plot ? settings.power_plot
                                                                                  : settings.plot;
            target = std::string(value);
            return std::nullopt;
        }
        case OptionKind::columns: {
            const std::vector<std::string> names = comma_parts(value);
            // This check has to come before the loop, which indexes names by the number of columns
            // in the settings and relies on a list of another length having been refused.
            if (const auto refused = column_names_refusal(names)) return invalid_value(shown, value, *refused);
            for (std::size_t i = 0; i < settings.reading.columns.size(); ++i) settings.reading.columns[i] = names[i];
            return std::nullopt;
        }
        case OptionKind::null: {
            const std::vector<std::string> parts = comma_parts(value);
            // The count is checked first so that both parts exist when they are passed on. Reading
            // the two numbers is left to read_null_hypothesis, whose result without a null carries
            // the reason to show.
            if (parts.size() != 2) return invalid_value(shown, value, "expected two numbers R0,T0");
            GivenNullReading read = read_null_hypothesis(parts[0], parts[1]);
            if (!read.null) return invalid_value(shown, value, read.refusal);
            settings.reading.null = read.null;
            return std::nullopt;
        }
        case OptionKind::by: {
            // Without the blanks around it, as --columns takes each name.
            const std::string_view name = without_blanks(value);
            if (name.empty()) return "empty name for " + std::string(shown);
            settings.reading.by = std::string(name);
            return std::nullopt;
        }
        // The parser answers these two before it calls apply; they are listed so that the switch
        // covers every kind.
        case OptionKind::help:
        case OptionKind::version: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// Options and data file names may come in any order, and whichever argument settles the outcome
// first wins: "--help --bogus" asks for the help, while "--bogus --help" is refused.
CommandLine parse_command_line(std::span<const std::string_view> arguments) {
    CommandLine line;
    // The options of reading data files that were given, by name.
    std::vector<std::string> reading_options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--") {
            // After "--" even a name that begins with a dash is a data file: "-- --odd.csv" names
            // the file "--odd.csv". The loop moves the outer index on to the end, and the break
            // then leaves the outer loop.
            for (++i; i < arguments.size(); ++i) {
                if (arguments[i].empty()) return refusal("empty data file name");
                line.settings.data_files.emplace_back(arguments[i]);
            }
            break;
        }
        OptionKind kind{};
        bool takes_value = false;
        std::string shown;
        // Being optional, it tells "--json=", whose value is given but empty, from "--json", whose
        // value is still to be taken from the next argument.
        std::optional<std::string_view> value;
        if (argument.starts_with("--")) {
            const std::string_view body = argument.substr(2);
            // Only the first "=" divides name and value, so "--power-curve=T=0:2:21" gives the
            // value "T=0:2:21". Without one, the position is npos and the name is the whole body.
            const std::size_t equals = body.find('=');
            const std::string_view name = body.substr(0, equals);
            const OptionName* found = nullptr;
            for (const OptionName& option : LONG_OPTIONS)
                if (option.name == name) found = &option;
            if (found == nullptr) return refusal("unknown option " + quoted("--" + std::string(name)));
            kind = found->kind;
            takes_value = found->takes_value;
            shown = "--" + std::string(name);
            if (equals != std::string_view::npos) {
                if (!takes_value) return refusal("option '" + shown + "' takes no value");
                value = body.substr(equals + 1);
            }
        } else if (argument == "-h") {
            kind = OptionKind::help;
        } else if (argument.starts_with("-C")) {
            // The directory may be joined to the option or follow it: "-Cruns" and "-C runs" mean
            // the same. Everything after the two characters belongs to the name, so "-C=runs"
            // names a directory "=runs".
            kind = OptionKind::directory;
            takes_value = true;
            shown = "-C";
            if (argument.size() > 2) value = argument.substr(2);
        } else if (argument.starts_with("-") && argument.size() > 1) {
            return refusal("unknown option " + quoted(argument.substr(0, 2)));
        } else {
            if (argument.empty()) return refusal("empty data file name");
            line.settings.data_files.emplace_back(argument);
            continue;
        }

        // Returns at once, so the arguments after it are neither checked nor able to cause a
        // refusal.
        if (kind == OptionKind::help) {
            line.action = CommandAction::help;
            return line;
        }
        if (kind == OptionKind::version) {
            line.action = CommandAction::version;
            return line;
        }
        if (takes_value && !value) {
            if (i + 1 >= arguments.size()) return refusal("option '" + shown + "' needs a value");
            // The next argument is taken whatever it looks like, which is what lets "--json -"
            // work. It also means that "--json --summary" names a file "--summary" and does not
            // ask for the summary.
            value = arguments[++i];
        }
        if (const auto message = apply(kind, shown, value.value_or(""), line.settings)) return refusal(*message);
        if (kind == OptionKind::columns || kind == OptionKind::null || kind == OptionKind::by)
            reading_options.push_back(shown);
    }
    // This can only be judged after the last argument, because the data files may follow the
    // options, as in "--by site trials.csv". When several such options were given, the message
    // names the first.
    if (line.settings.data_files.empty() && !reading_options.empty())
        return refusal(reading_options.front() + " is for a run on data files named");
    return line;
}

// The limits and defaults are written out by hand in this text and are not taken from the
// constants apply checks against, so a change to either has to be made in both. The literals join
// into one string, so each line needs its own line end.
std::string help_text() {
    return "Usage: raffletest [OPTION]... [DATAFILE]...\n"
           "Monte Carlo likelihood test of the fair raffle model on raffledata.txt in the\n"
           "working directory; writes checkdata.txt and results.txt beside it, then waits\n"
           "for one key, whose code is the exit status.\n"
           "\n"
           "With DATAFILEs named ('-': standard input), each is tested in turn with the\n"
           "same options and seed, and one line per data set is printed: its name, r, t\n"
           "and the three p-values, or why it was refused. Nothing is written beside\n"
           "them and no key is waited for; the exit status is 1 when one was refused.\n"
           "'--' ends the options. A DATAFILE is of the form of raffledata.txt (r0 t0 N,\n"
           "then the rows), or a table with a header of column names: a name ending in\n"
           ".csv (comma-separated) or .tsv (tab-separated), or a file whose first line\n"
           "names its columns (separated by commas, tabs, semicolons or white space).\n"
           "With several data sets (DATAFILEs, or --by groups), the FILE of --samples\n"
           "and --plot holds {name}, which each data set's name takes: the file's name\n"
           "without directory and extension, with -GROUP under --by.\n"
           "\n"
           "  --seed N             random seed, 0 to 4294967295 (default: the clock's)\n"
           "  --replicates N       data sets simulated per null, 1 to 2147483647\n"
           "                       (default 100000; also written 1e5 or 2.5e4)\n"
           "  --threads N          threads for the replicates, 1 to 4096\n"
           "                       (default: one per processor)\n"
           "  --generator NAME     random source: classic (15-bit, as always) or precise\n"
           "                       (exact binomial draws); default: classic where it\n"
           "                       is sound, else precise, with a note saying why\n"
           "  --fit METHOD         how each count set is fitted: simplex (the classic\n"
           "                       search, the default) or newton (the maximum itself,\n"
           "                       several times faster; the last digits differ)\n"
           "  --no-wait            no key wait; exit status 0 after a complete run\n"
           "  -C, --directory DIR  run in DIR as if started there\n"
           "  --json FILE          the run as a JSON document ('-': standard output,\n"
           "                       the console's text then goes to standard error);\n"
           "                       with several data sets, one line each (JSON Lines)\n"
           "  --samples FILE       the sorted reference samples as CSV\n"
           "  --plot FILE          the reference distributions as an SVG picture\n"
           "  --summary            a readable summary after the results (each data\n"
           "                       set's line): intervals, every test with its Monte\n"
           "                       Carlo error, the joint test, the goodness of fit,\n"
           "                       the warnings\n"
           "  --free-r-test        also test t = 0 with r left free: a third set of\n"
           "                       replicates under (r~, 0), r~ the best r at t = 0\n"
           "  --power R1,T1        the power of each test at the alternative (R1, T1):\n"
           "                       data sets drawn on the data's design under it, each\n"
           "                       judged as the observed one; may be given again\n"
           "  --power-replicates K data sets drawn under each alternative (default 10000)\n"
           "  --alpha A            the level a power counts rejections at, p <= A\n"
           "                       (default 0.05)\n"
           "  --power-curve T=LO:HI:STEPS  (or R=) the power over STEPS alternatives\n"
           "                       from LO to HI, the other parameter at its null\n"
           "  --power-csv FILE     every alternative's power as CSV\n"
           "  --power-plot FILE    the power curve as an SVG picture\n"
           "  --trials-for-power P with one --power alternative: the smallest whole\n"
           "                       factor of every row's trials giving power P\n"
           "  --power-test NAME    the test --trials-for-power is for: r, t (default),\n"
           "                       t_zero or joint\n"
           "  --table FILE         with DATAFILEs: one CSV row per data set ('-':\n"
           "                       standard output, in place of the lines)\n"
           "  --output-dir DIR     with DATAFILEs: write NAME.check.txt and\n"
           "                       NAME.results.txt for each data set there (NAME:\n"
           "                       its name, as {name} takes it)\n"
           "  --columns X,Y,A,B    with DATAFILEs: a table's columns of x, y, a and b\n"
           "                       (default x,y,a,b, matched ignoring case)\n"
           "  --null R0,T0         with DATAFILEs: the null hypothesis (default: a\n"
           "                       table's 1,1, a native file's header's)\n"
           "  --by NAME            with DATAFILEs: test each group of a table's rows,\n"
           "                       one per value of its column NAME, in turn\n"
           "  -h, --help           show this help and end\n"
           "  --version            show the version and end\n"
           "\n"
           "Relative FILE and DATAFILE names are taken in the run's directory; with\n"
           "DATAFILEs, the directories of the files written are made where missing. Exit\n"
           "status: the key's code after a complete run (0 with --no-wait, without a\n"
           "terminal or with DATAFILEs), 1 when a file cannot be read or written, 2 when\n"
           "the command line is refused.\n";
}

// The version is passed in by the caller, so there is no number here to keep in step with a
// release.
std::string version_text(std::string_view version) {
    return std::string(PROGRAM_NAME) + " " + std::string(version) + "\n";
}

}  // namespace raffle
