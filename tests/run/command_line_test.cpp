// The command line read as a pure function: accepted forms and their
// settings, and the one-line message of every refused one.
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace raffle {
namespace {

// Taking the vector by value lets a test pass a braced list of literals. The list holds the
// arguments alone, without the program's name, so `{}` stands for a call with no arguments.
CommandLine parse(std::vector<std::string_view> words) { return parse_command_line(words); }

TEST(CommandLine, NoArgumentsKeepTheDefaults) {
    const CommandLine line = parse({});
    EXPECT_EQ(line.action, CommandAction::run);
    EXPECT_FALSE(line.settings.seed);
    EXPECT_EQ(line.settings.replicates, 100000);
    // Zero cannot be asked for, since --threads accepts 1 to 4096, so here it marks that no number
    // of threads was chosen.
    EXPECT_EQ(line.settings.threads, 0);
    EXPECT_TRUE(line.settings.wait_for_key);
    // Names that were not given are empty and convert to false; a single one set by default would
    // make the whole expression true.
    EXPECT_FALSE(line.settings.directory || line.settings.json || line.settings.samples || line.settings.plot);
    EXPECT_FALSE(line.settings.summary);
}

TEST(CommandLine, ValuesAfterAnEqualsSignOrAsTheNextArgument) {
    // The two ways of giving a value are mixed on purpose, so that taking the next argument as a
    // value must not disturb the option after it. The seed is 2^32 - 1, the highest one accepted,
    // and the `-` after --json is that option's value, not a data file.
    const CommandLine line = parse({"--seed=4294967295", "--replicates", "10000000", "--threads=3", "--no-wait", "-C",
                                    "runs/a", "--json", "-", "--samples=s.csv", "--plot", "p.svg"});
    // A refused line fails here with its own message, which says more than the mismatched settings
    // below would.
    ASSERT_EQ(line.action, CommandAction::run) << line.message;
    EXPECT_EQ(line.settings.seed, 4294967295u);
    EXPECT_EQ(line.settings.replicates, 10000000);
    EXPECT_EQ(line.settings.threads, 3);
    EXPECT_FALSE(line.settings.wait_for_key);
    EXPECT_EQ(line.settings.directory, "runs/a");
    EXPECT_EQ(line.settings.json, "-");
    EXPECT_EQ(line.settings.samples, "s.csv");
    EXPECT_EQ(line.settings.plot, "p.svg");

    // The short option also takes its value attached, with no equals sign between them.
    EXPECT_EQ(parse({"-Cdir"}).settings.directory, "dir");
    EXPECT_EQ(parse({"--directory=dir"}).settings.directory, "dir");
    // Zero is a valid seed, the low end of its range, although a count of zero is refused.
    EXPECT_EQ(parse({"--seed", "0"}).settings.seed, 0u);
    EXPECT_EQ(parse({"--seed", "5", "--seed", "6"}).settings.seed, 6u);  // the last one counts
    EXPECT_EQ(parse({"--json", "--x.json"}).settings.json, "--x.json");  // a value may look like an option
    // A `--` with nothing after it is accepted and names no file.
    EXPECT_EQ(parse({"--no-wait", "--"}).action, CommandAction::run);
    EXPECT_FALSE(parse({}).settings.generator);  // the default rule
    EXPECT_EQ(parse({"--generator", "precise"}).settings.generator, GeneratorKind::precise);
    EXPECT_EQ(parse({"--generator=classic"}).settings.generator, GeneratorKind::classic);
    // Unlike the generator, which stays empty until it is chosen, the fit starts out with a
    // definite method.
    EXPECT_EQ(parse({}).settings.fit, FitMethod::side_by_side_simplex);
    EXPECT_EQ(parse({"--fit", "newton"}).settings.fit, FitMethod::newton);
    // The word `simplex` selects the same method as the default, so the second option has to undo
    // the first for this to hold.
    EXPECT_EQ(parse({"--fit=newton", "--fit=simplex"}).settings.fit, FitMethod::side_by_side_simplex);
    EXPECT_TRUE(parse({"--summary"}).settings.summary);
    EXPECT_TRUE(parse({"--free-r-test"}).settings.free_r_test);
    // A flag refuses a value, however sensible, instead of ignoring it.
    EXPECT_EQ(parse({"--summary=yes"}).action, CommandAction::refuse);
}

// Every argument that is not an option names a data file, in order; "-" is
// standard input, and after "--" even a name that looks like an option is one.
TEST(CommandLine, OtherArgumentsNameDataFiles) {
    // The first `--seed` takes the 3. After `--` the same word is a file name, so the seed stays
    // 3, and the closing `-C` does not ask for a value. The repeated `a.txt` and the second `-`
    // are kept, as names are not checked for duplicates here.
    const CommandLine line = parse({"a.txt", "--seed", "3", "my data.txt", "-", "a.txt", "--", "--seed", "-", "-C"});
    ASSERT_EQ(line.action, CommandAction::run) << line.message;
    EXPECT_EQ(line.settings.seed, 3u);
    EXPECT_EQ(line.settings.data_files,
              (std::vector<std::string>{"a.txt", "my data.txt", "-", "a.txt", "--seed", "-", "-C"}));
    // The `-` directly after --table belongs to that option; `a.txt` is the data file.
    EXPECT_EQ(parse({"--table", "-", "a.txt"}).settings.table, "-");
    EXPECT_TRUE(parse({"--no-wait", "--"}).settings.data_files.empty());
    EXPECT_TRUE(parse({}).settings.data_files.empty());
}

TEST(CommandLine, HelpAndVersionStopReadingAtOnce) {
    EXPECT_EQ(parse({"--help"}).action, CommandAction::help);
    // `--bogus` would be refused if it were read, so the help action shows that nothing after `-h`
    // is looked at. The options before it are read as usual.
    EXPECT_EQ(parse({"--seed", "1", "-h", "--bogus"}).action, CommandAction::help);
    EXPECT_EQ(parse({"--seed", "1", "--version", "--bogus"}).action, CommandAction::version);
    // The version is passed in, so the text can be checked against a fixed number that does not
    // change with the program's own.
    EXPECT_EQ(version_text("1.2.3"), "raffletest 1.2.3\n");
    // This is a plain substring search: it asks that the names appear in the help, not where they
    // stand or what is said of them.
    for (const char* option :
         {"--seed", "--replicates", "--threads", "--generator", "--fit", "--no-wait", "--directory", "--json",
          "--samples", "--plot", "--columns", "--null", "--by", "-h, --help", "--version"})
        EXPECT_NE(help_text().find(option), std::string::npos) << option;
}

// Counts in decimal or exponent form, taken when they are whole and in range.
TEST(CommandLine, CountsMayBeWrittenWithAnExponentWhenWhole) {
    // The value must be whole after the exponent is applied, not before: 10e-1 is 1 and accepted,
    // 10e-2 is 0.1 and refused. 1000000000000000000000e-12 has 22 digits, more than 64 bits can
    // hold, yet comes to 10^9 and is accepted. The exponents of twenty nines do not fit in 64 bits
    // either, and must end in a refusal, not wrap round into range.
    const struct {
        const char* text;
        // Zero is free to serve as this mark because the accepted range starts at 1, which is also
        // why 0e5 is refused.
        int replicates;  // 0: refused
    } cases[] = {
        {"1e5", 100000},
        {"2.5e4", 25000},
        {"1E5", 100000},
        {"100000.0", 100000},
        {"1.e3", 1000},
        {".5e1", 5},
        {"10e-1", 1},
        {"100e-2", 1},
        {"0002147483647", 2147483647},
        {"2.147483647e9", 2147483647},
        {"1e+2", 100},
        {"1000000000000000000000e-12", 1000000000},
        {"2.5e-1", 0},
        {"1.5", 0},
        {"1e-1", 0},
        {"10e-2", 0},
        {"2.147483648e9", 0},
        {"1e10", 0},
        {"0e5", 0},
        {"1e", 0},
        {"e5", 0},
        {".e5", 0},
        {"1e+", 0},
        {"-1e5", 0},
        {"+1e5", 0},
        {"1e5 ", 0},
        {"1e99999999999999999999", 0},
        {"1e-99999999999999999999", 0},
        {"0x10", 0},
        {"1,000", 0},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse({"--replicates", c.text});
        if (c.replicates == 0) {
            EXPECT_EQ(line.action, CommandAction::refuse) << c.text;
            // The message quotes the text as it was typed, not the number it came to, so 1e10 is
            // shown as `1e10`.
            EXPECT_EQ(line.message, std::string("raffletest: invalid value '") + c.text +
                                        "' for --replicates: expected a whole number from 1 to 2147483647\n");
        } else {
            ASSERT_EQ(line.action, CommandAction::run) << c.text << line.message;
            EXPECT_EQ(line.settings.replicates, c.replicates) << c.text;
        }
    }
    // Threads are read by the same rule as replicates but with their own upper limit of 4096: 4e3
    // is 4000 and passes, 4.097e3 is 4097 and does not.
    EXPECT_EQ(parse({"--threads", "4e3"}).settings.threads, 4000);
    EXPECT_EQ(parse({"--threads", "4.097e3"}).action, CommandAction::refuse);
}

// How data files are read: the table's columns, the null, the group column.
TEST(CommandLine, TheReadingOfDataFiles) {
    // Blanks and tabs around a name are dropped, while a blank inside one, as in `subject id`, and
    // the capital of `Stake` are kept. The four names stand for x, y, a and b in that order.
    const CommandLine line =
        parse({"--columns", " Stake, other ,wins,losses", "--null=1,0.5", "--by", " subject id\t", "long.csv"});
    ASSERT_EQ(line.action, CommandAction::run) << line.message;
    const DataReading& reading = line.settings.reading;
    EXPECT_EQ(reading.columns, (std::array<std::string, 4>{"Stake", "other", "wins", "losses"}));
    // The null is dereferenced below, so an empty one has to end the test here.
    ASSERT_TRUE(reading.null);
    // Exact comparison is sound because 1, 0.5 and, further down, 0.25 have exact binary forms.
    EXPECT_EQ(reading.null->r0, 1.0f);
    EXPECT_EQ(reading.null->t0, 0.5f);
    EXPECT_EQ(reading.by, "subject id");

    const DataReading defaults = parse({"a.csv"}).settings.reading;
    EXPECT_EQ(defaults.columns, (std::array<std::string, 4>{"x", "y", "a", "b"}));
    EXPECT_FALSE(defaults.null || defaults.by);
    // The last one counts.
    EXPECT_EQ(parse({"--null", "2,2", "--null", "0.25,3", "a.csv"}).settings.reading.null->r0, 0.25f);
}

// The manual page is kept true: it names every option that --help names (as
// roff writes them, each hyphen escaped) and the program's version.
TEST(CommandLine, TheManualPageNamesEveryOptionOfTheHelpAndTheVersion) {
    // The path is built from the source directory given at compile time, so the test does not
    // depend on the directory it is started in.
    std::ifstream file(std::filesystem::path(RAFFLE_SOURCE_DIR) / "doc" / "raffletest.1", std::ios::binary);
    ASSERT_TRUE(file);
    // The braces matter: with parentheses this line would declare a function instead of reading
    // the file.
    const std::string manual{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::string help = help_text();
    std::set<std::string> options;
    // The search resumes just past the two hyphens. The single hyphens inside a name such as
    // `--no-wait` cannot match again, so a name is collected once per mention.
    for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        std::size_t end = at + 2;
        // A name ends at the first character that is neither a lower-case letter nor a hyphen,
        // such as a blank, an equals sign or a capital. The cast is needed because `islower` is
        // undefined for negative values, which a plain `char` may hold.
        while (end < help.size() && (std::islower(static_cast<unsigned char>(help[end])) != 0 || help[end] == '-'))
            ++end;
        // A bare `--` has no name after it and is skipped; the set folds repeated mentions into
        // one.
        if (end > at + 2) options.insert(help.substr(at, end - at));
    }
    // Without this floor, a help text in which the scan finds nothing would leave the loop below
    // empty and the test would pass.
    EXPECT_GE(options.size(), 12u);
    for (const std::string& option : options) {
        // For example, `--no-wait` is looked for as `\-\-no\-wait`.
        std::string in_roff;
        for (const char character : option)
            in_roff += character == '-' ? std::string("\\-") : std::string(1, character);
        EXPECT_NE(manual.find(in_roff), std::string::npos) << option << " is not in doc/raffletest.1";
    }
    // The closing quote is part of the search, so a version that is merely the beginning of the
    // page's longer one does not match.
    EXPECT_NE(manual.find(std::string("\"raffletest ") + RAFFLE_VERSION + "\""), std::string::npos)
        << "the manual page's version is not " << RAFFLE_VERSION;
}

// Ten digits at a time give exactly 5000 characters. The string stands at namespace scope because
// the case that uses it keeps only a view of it.
const std::string LONG_VALUE = [] {
    std::string digits;
    while (digits.size() < 5000) digits += "1234567890";
    return digits;
}();

TEST(CommandLine, RefusalsNameTheOptionInOneLine) {
    // The message is written without the program's name in front and the line end behind; the loop
    // below adds both.
    struct Case {
        std::vector<std::string_view> words;
        const char* message;
    };
    // Some cases rely on the contrast with an accepted form: 1e5 is a valid count but not a valid
    // seed, and `-h` is help but `-hx` is unknown. A malformed --columns is refused for its value
    // even when no data file is named. Escaping the line end in `12\n34` as `\x0A` keeps the
    // message on one line, and the 5000 digits are cut to the first 40, with the full length told.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{""}, "empty data file name"},
        {{"--", "a", ""}, "empty data file name"},
        {{"--seed"}, "option '--seed' needs a value"},
        {{"-C"}, "option '-C' needs a value"},
        {{"--no-wait=yes"}, "option '--no-wait' takes no value"},
        {{"--replicates", "0"}, "invalid value '0' for --replicates: expected a whole number from 1 to 2147483647"},
        {{"--replicates", "-1"}, "invalid value '-1' for --replicates: expected a whole number from 1 to 2147483647"},
        {{"--replicates=2147483648"},
         "invalid value '2147483648' for --replicates: expected a whole number from 1 to 2147483647"},
        {{"--replicates", "2.5e-1"},
         "invalid value '2.5e-1' for --replicates: expected a whole number from 1 to 2147483647"},
        {{"--replicates", "1e5", "--seed", "1e5"},
         "invalid value '1e5' for --seed: expected a whole number from 0 to 4294967295"},
        {{"--columns", "x,y,a"},
         "invalid value 'x,y,a' for --columns: expected four column names, for x, y, a and b, "
         "found 3"},
        {{"--columns=x,Y,a,y", "f.csv"},
         "invalid value 'x,Y,a,y' for --columns: the column name \"y\" is given twice (names match ignoring case)"},
        {{"--columns", "x,,a,b"},
         "invalid value 'x,,a,b' for --columns: expected four column names, found an empty one"},
        {{"--null", "1"}, "invalid value '1' for --null: expected two numbers R0,T0"},
        {{"--null", "1,0,5"}, "invalid value '1,0,5' for --null: expected two numbers R0,T0"},
        {{"--null", "1,-2"},
         "invalid value '1,-2' for --null: t0: expected a null value of zero or more (the model uses |r| and |t|), "
         "found \"-2\""},
        {{"--null", "one,1"}, "invalid value 'one,1' for --null: r0: expected a decimal number, found \"one\""},
        {{"--by="}, "empty name for --by"},
        {{"--by", "  "}, "empty name for --by"},
        {{"--by", "subject"}, "--by is for a run on data files named"},
        {{"--null", "1,1", "--columns", "a,b,c,d"}, "--null is for a run on data files named"},
        {{"-hx"}, "unknown option '-h'"},
        {{"--seed", "4294967296"},
         "invalid value '4294967296' for --seed: expected a whole number from 0 to 4294967295"},
        {{"--seed", "+1"}, "invalid value '+1' for --seed: expected a whole number from 0 to 4294967295"},
        {{"--seed", " 1"}, "invalid value ' 1' for --seed: expected a whole number from 0 to 4294967295"},
        {{"--seed", "99999999999999999999999"},
         "invalid value '99999999999999999999999' for --seed: expected a whole number from 0 to 4294967295"},
        {{"--threads", "0"}, "invalid value '0' for --threads: expected a whole number from 1 to 4096"},
        {{"--generator", "Precise"}, "invalid value 'Precise' for --generator: expected classic or precise"},
        {{"--generator"}, "option '--generator' needs a value"},
        {{"--fit", "Newton"}, "invalid value 'Newton' for --fit: expected simplex or newton"},
        {{"--fit="}, "invalid value '' for --fit: expected simplex or newton"},
        {{"--fit"}, "option '--fit' needs a value"},
        {{"--json="}, "empty name for --json"},
        {{"--samples", "-"}, "standard output ('-') is only for --json and --table, not for --samples"},
        // Arguments are shown escaped and cut short, as the data file's fields are.
        {{"--\x1b[2Jclear"}, "unknown option '--\\x1B[2Jclear'"},
        {{"-\x07"}, "unknown option '-\\x07'"},
        {{"--seed", "it's"}, "invalid value 'it\\'s' for --seed: expected a whole number from 0 to 4294967295"},
        {{"--seed", "12\n34"}, "invalid value '12\\x0A34' for --seed: expected a whole number from 0 to 4294967295"},
        {{"--replicates", LONG_VALUE},
         "invalid value '1234567890123456789012345678901234567890...' (5000 characters) for --replicates: expected a "
         "whole number from 1 to 2147483647"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.words);
        // A mismatch is recorded without leaving the loop, so one run reports every wrong case.
        EXPECT_EQ(line.action, CommandAction::refuse) << c.message;
        // The whole text is compared, so a second line or any addition fails as well. The explicit
        // string is needed because two character pointers cannot be added.
        EXPECT_EQ(line.message, std::string("raffletest: ") + c.message + "\n");
    }
}

// --power repeats, in order; its level and data sets keep their defaults
// unless given; an alternative outside the model's range, a level outside
// (0, 1) or a count below 1 is refused with the reason.
TEST(CommandLine, PowerAlternativesAndTheirRefusals) {
    // Unlike --null and --by, --power is accepted with no data file named.
    const CommandLine defaults = parse({"--power", "1,0.8"});
    ASSERT_EQ(defaults.action, CommandAction::run) << defaults.message;
    EXPECT_EQ(defaults.settings.power.alternatives, (std::vector<Alternative>{{1.0, 0.8}}));
    EXPECT_EQ(defaults.settings.power.replicates, 10000);
    // Exact equality asks that the option's default, and below the parsed 0.01, be the same double
    // as the literal.
    EXPECT_EQ(defaults.settings.power.alpha, 0.05);
    EXPECT_TRUE(parse({}).settings.power.alternatives.empty());

    // 0,0 is the lowest alternative allowed. The second one shows that blanks around the numbers
    // are dropped and that 1e-1 gives the same value as 0.1. The count takes an exponent like the
    // other counts: 2e3 is 2000.
    const CommandLine line =
        parse({"--power=0,0", "--power", " 2.5 , 1e-1 ", "--power-replicates", "2e3", "--alpha=0.01"});
    ASSERT_EQ(line.action, CommandAction::run) << line.message;
    EXPECT_EQ(line.settings.power.alternatives, (std::vector<Alternative>{{0.0, 0.0}, {2.5, 0.1}}));
    EXPECT_EQ(line.settings.power.replicates, 2000);
    EXPECT_EQ(line.settings.power.alpha, 0.01);
    // The parameter's letter may be lower case, although the refusal message spells it R or T.
    const CommandLine curve = parse({"--power-curve", "r=0.5:2:7"});
    ASSERT_EQ(curve.action, CommandAction::run) << curve.message;
    ASSERT_TRUE(curve.settings.power.curve);
    EXPECT_EQ(curve.settings.power.curve->parameter, CurveParameter::r);
    EXPECT_EQ(curve.settings.power.curve->low, 0.5);
    EXPECT_EQ(curve.settings.power.curve->high, 2.0);
    EXPECT_EQ(curve.settings.power.curve->steps, 7);

    // One reason covers a negative number, nan, an infinity, 1e999, which is too large for a
    // double, and text that is no number. A wrong count of fields has its own message: `1` has one
    // field, while `1,` has two with the second empty and so gets this one.
    const char* const range = "r1 and t1 must be finite numbers of 0 or more";
    // The bounds of --alpha are refused themselves. nan needs its own case because it compares
    // false with everything, so a check for being too low or too high would let it through. For
    // the curve, a wrong shape or letter, a bad pair of ends and a bad number of steps have
    // separate messages.
    const struct {
        std::vector<std::string_view> words;
        std::string message;
    } cases[] = {
        {{"--power", "1"}, "invalid value '1' for --power: expected two numbers R1,T1"},
        {{"--power", "1,1,1"}, "invalid value '1,1,1' for --power: expected two numbers R1,T1"},
        {{"--power", "-1,1"}, std::string("invalid value '-1,1' for --power: ") + range},
        {{"--power", "1,-0.5"}, std::string("invalid value '1,-0.5' for --power: ") + range},
        {{"--power", "nan,1"}, std::string("invalid value 'nan,1' for --power: ") + range},
        {{"--power", "1,inf"}, std::string("invalid value '1,inf' for --power: ") + range},
        {{"--power", "1e999,1"}, std::string("invalid value '1e999,1' for --power: ") + range},
        {{"--power", "one,1"}, std::string("invalid value 'one,1' for --power: ") + range},
        {{"--power", "1,"}, std::string("invalid value '1,' for --power: ") + range},
        {{"--power-replicates", "0"},
         "invalid value '0' for --power-replicates: expected a whole number from 1 to 2147483647"},
        {{"--alpha", "0"}, "invalid value '0' for --alpha: expected a number between 0 and 1, both excluded"},
        {{"--alpha", "1"}, "invalid value '1' for --alpha: expected a number between 0 and 1, both excluded"},
        {{"--alpha", "-0.05"}, "invalid value '-0.05' for --alpha: expected a number between 0 and 1, both excluded"},
        {{"--alpha", "nan"}, "invalid value 'nan' for --alpha: expected a number between 0 and 1, both excluded"},
        {{"--power-curve", "t=0.5:1.5:1"},
         "invalid value 't=0.5:1.5:1' for --power-curve: STEPS must be a whole number from 2 to 1000"},
        {{"--power-curve", "T=1.5:0.5:5"},
         "invalid value 'T=1.5:0.5:5' for --power-curve: LO and HI must be finite numbers of 0 or more, LO below HI"},
        {{"--power-curve", "T=-1:1:5"},
         "invalid value 'T=-1:1:5' for --power-curve: LO and HI must be finite numbers of 0 or more, LO below HI"},
        {{"--power-curve", "X=0:1:5"},
         "invalid value 'X=0:1:5' for --power-curve: expected R=LO:HI:STEPS or T=LO:HI:STEPS"},
        {{"--power-curve", "T=0:1"},
         "invalid value 'T=0:1' for --power-curve: expected R=LO:HI:STEPS or T=LO:HI:STEPS"},
    };
    for (const auto& c : cases) {
        const CommandLine refused = parse(c.words);
        EXPECT_EQ(refused.action, CommandAction::refuse) << c.message;
        EXPECT_EQ(refused.message, "raffletest: " + c.message + "\n");
    }
}

}  // namespace
}  // namespace raffle
