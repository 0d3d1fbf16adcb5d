// Loading raffledata.txt and writing checkdata.txt, on real files in a
// temporary directory.
#include "data/data_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/temporary_directory.h"

namespace raffle {
namespace {

using testing::platform_text;
using testing::read_bytes;
using testing::TemporaryDirectory;
using testing::write_bytes;

constexpr const char* RESULTS_NAME = "results.txt";
constexpr const char* EARLIER_ECHO = "echo of an earlier run\n";
constexpr const char* EARLIER_RESULTS = "results of an earlier run";
// -7.5 has an exact float representation, so the sentinels can be compared with == and no
// tolerance.
constexpr float SENTINEL_QUANTITY = -7.5f;
constexpr std::int32_t SENTINEL_COUNT = -99;

// A data set filled with values no load can produce, so that any field a
// load writes, or leaves alone, shows.
struct LoadTarget {
    DataSet data;

    LoadTarget() {
        data.r0 = SENTINEL_QUANTITY;
        data.t0 = SENTINEL_QUANTITY;
        data.declared_rows = SENTINEL_COUNT;
        // Three rows are more than the one or two that most cases load, so a load that failed to
        // replace the old rows would show in the row count.
        data.rows.assign(3, {SENTINEL_QUANTITY, SENTINEL_QUANTITY, SENTINEL_COUNT, SENTINEL_COUNT, SENTINEL_COUNT});
    }

    bool untouched() const {
        for (const DataRow& row : data.rows) {
            if (row.x != SENTINEL_QUANTITY || row.y != SENTINEL_QUANTITY || row.n != SENTINEL_COUNT ||
                row.a != SENTINEL_COUNT) {
                return false;
            }
        }
        // The size has to be compared as well: the loop above finds nothing to object to in an
        // empty vector.
        return data.rows.size() == 3 && data.r0 == SENTINEL_QUANTITY && data.t0 == SENTINEL_QUANTITY &&
               data.declared_rows == SENTINEL_COUNT;
    }
};

// A directory holding the given data file and the output files of an earlier run.
struct RunDirectory {
    TemporaryDirectory directory;

    explicit RunDirectory(std::string_view data_file) {
        write_bytes(directory.path() / DATA_FILE_NAME, data_file);
        write_bytes(directory.path() / ECHO_FILE_NAME, EARLIER_ECHO);
        write_bytes(directory.path() / RESULTS_NAME, EARLIER_RESULTS);
    }

    std::string echo() const { return read_bytes(directory.path() / ECHO_FILE_NAME); }

    // The earlier outputs are as they were and nothing else was left behind.
    void expect_outputs_untouched() const {
        // Compared without platform_text, because the constructor wrote these bytes as they are
        // and no load should have rewritten them.
        EXPECT_EQ(echo(), EARLIER_ECHO);
        EXPECT_EQ(read_bytes(directory.path() / RESULTS_NAME), EARLIER_RESULTS);
        // Comparing the whole listing also catches a stray file, such as a partly written echo
        // under another name.
        EXPECT_EQ(directory.entries(),
                  (std::set<std::string>{DATA_FILE_NAME, ECHO_FILE_NAME, RESULTS_NAME}));
    }
};

// The echo is given with plain \n line ends and goes through platform_text before it is compared
// with the file's bytes.
struct EchoCase {
    const char* name;
    std::string data_file;
    std::string echo;
};

// Test listings show the case by its name.
void PrintTo(const EchoCase& test_case, std::ostream* out) { *out << test_case.name; }

// The header line has three columns of 15 characters; a row has two of 15 for its quantities and
// two of 10 for its counts. Without wide values a header line is therefore 46 bytes long and a row
// 51, line end included.
const std::string TWO_ROW_ECHO =
    "         1.5000         0.2500              2\n"
    "        10.0000        20.0000         3         5\n"
    "         0.5000         7.0000         0         4\n";

class EchoTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoTest, ReplacesTheEarlierEchoWithTheDataAsStored) {
    const EchoCase& test_case = GetParam();
    RunDirectory run(test_case.data_file);
    LoadTarget target;

    const LoadOutcome outcome = load_data_set(run.directory.path(), target.data);

    // Stops here on a refusal and shows its message, as the echo would then still be the earlier
    // one and the comparisons below would only add noise.
    ASSERT_TRUE(outcome.loaded) << outcome.message;
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(run.echo(), platform_text(test_case.echo));
    EXPECT_EQ(read_bytes(run.directory.path() / RESULTS_NAME), EARLIER_RESULTS);
    EXPECT_EQ(run.directory.entries(),
              (std::set<std::string>{DATA_FILE_NAME, ECHO_FILE_NAME, RESULTS_NAME}));
}

// In LargestValues 2147483647 is stored as the float 2147483648, whose text with four decimals is
// exactly 15 characters, and the count after it fills its 10, so the columns touch without a
// space. NegativeRowCount loads like a file without rows: -4 is echoed as declared and the text
// after it is not read as a row. The lambda turns the case name into the test name, for which
// GoogleTest accepts only letters, digits and underscores, each name once.
INSTANTIATE_TEST_SUITE_P(
    Layouts, EchoTest,
    ::testing::Values(
        EchoCase{"OneRowPerLine", "1.5 0.25 2\n10 20 3 5\n0.5 7 0 4\n", TWO_ROW_ECHO},
        EchoCase{"OneNumberPerLine", "1.5\n0.25\n2\n10\n20\n3\n5\n0.5\n7\n0\n4\n", TWO_ROW_ECHO},
        EchoCase{"AllOnOneLineWithoutLineEnd", "1.5\t0.25 2 10 20 3 5 0.5 7 0 4", TWO_ROW_ECHO},
        EchoCase{"EveryKindOfWhiteSpace", "\r\n 1.5\v0.25\f2\r\n10\t\t20 3\n\n5 0.5 7 0\r\n4",
                 TWO_ROW_ECHO},
        EchoCase{"TextAfterTheLastRow", "1.5 0.25 2\n10 20 3 5\n0.5 7 0 4\nnot numbers 1e999 -5 3.5\n",
                 TWO_ROW_ECHO},
        EchoCase{"ZeroRows", "2 3 0\n5 5 5 5\n", "         2.0000         3.0000              0\n"},
        EchoCase{"NegativeRowCount", "2 3 -4 junk", "         2.0000         3.0000             -4\n"},
        // Shown from the stored float: 16777217 is 16777216 as a float, and
        // 0.00005 as a float lies just below the rounding point of 0.0001.
        EchoCase{"MoreDigitsThanAFloatHolds", "0.123456789 16777217 1\n0.00005 1e-50 +7 007\n",
                 "         0.1235  16777216.0000              1\n"
                 "         0.0000         0.0000         7         7\n"},
        EchoCase{"SignsAndNumberForms", "-0 -0.0 2\n-0 .5 -0 +0\n5. 1E+2 0 0\n",
                 "        -0.0000        -0.0000              2\n"
                 "        -0.0000         0.5000         0         0\n"
                 "         5.0000       100.0000         0         0\n"},
        // Leading zeros pad each field to the longest length read; the last
        // one ends with the file.
        EchoCase{"FieldsOfTheLongestLength",
                 "1 1 1\n" + std::string(4095, '0') + "1 2 " + std::string(4095, '0') + "3 " +
                     std::string(4095, '0') + "4",
                 "         1.0000         1.0000              1\n"
                 "         1.0000         2.0000         3         4\n"},
        // Values wider than their columns are written whole.
        EchoCase{"LargestValues", "3.4028234e38 -1e-3 1\n1e30 2147483647 2147483647 0\n",
                 "340282346638528859811704183484516925440.0000        -0.0010              1\n"
                 "1000000015047466219876688855040.00002147483648.00002147483647         0\n"}),
    [](const ::testing::TestParamInfo<EchoCase>& param_info) { return std::string(param_info.param.name); });

// The file declares two rows but holds a third. Only two are stored, and the target's three
// sentinel rows shrink to two.
TEST(LoadDataSet, StoresRowsAsFloatsAndRowTotalsAndLeavesLaterEntries) {
    RunDirectory run("0.1 2.5 2\n1.5 2.5 3 5\n0.123456789 4 0 9\n");
    LoadTarget target;

    ASSERT_TRUE(load_data_set(run.directory.path(), target.data).loaded);

    // Compared with float literals: 0.1f is not equal to the double 0.1, so the f suffix is needed
    // for an exact match.
    EXPECT_EQ(target.data.r0, 0.1f);
    EXPECT_EQ(target.data.t0, 2.5f);
    EXPECT_EQ(target.data.declared_rows, 2);
    ASSERT_EQ(target.data.rows.size(), 2u);
    EXPECT_EQ(target.data.rows[0].x, 1.5f);
    EXPECT_EQ(target.data.rows[0].y, 2.5f);
    EXPECT_EQ(target.data.rows[1].x, 0.123456789f);
    EXPECT_EQ(target.data.rows[1].y, 4.0f);
    EXPECT_EQ(target.data.rows[0].a, 3);
    EXPECT_EQ(target.data.rows[0].b, 5);
    // n is not in the file; it is the row total a + b, here 3 + 5.
    EXPECT_EQ(target.data.rows[0].n, 8);
    EXPECT_EQ(target.data.rows[1].a, 0);
    EXPECT_EQ(target.data.rows[1].n, 9);
}

TEST(LoadDataSet, ReadsAndEchoesTheMostRowsAllowed) {
    // The row count is spelled out here while the loop runs to MAX_ROWS, so both have to change
    // together; the check of declared_rows below ties them to each other.
    std::string data_file = "1 1 1000\n";
    for (int i = 0; i < MAX_ROWS; ++i) {
        // The fractions .5 and .25 are exact in a float at these sizes, so the stored values can
        // be compared exactly. The last row, i = 999, reads "999.5 1998.25 999 1" and has the
        // total 1000.
        data_file += std::to_string(i) + ".5 " + std::to_string(2 * i) + ".25 " + std::to_string(i) + " " +
                     std::to_string(MAX_ROWS - i) + "\n";
    }
    RunDirectory run(data_file);
    LoadTarget target;

    ASSERT_TRUE(load_data_set(run.directory.path(), target.data).loaded);

    EXPECT_EQ(target.data.declared_rows, MAX_ROWS);
    ASSERT_EQ(target.data.row_count(), MAX_ROWS);
    EXPECT_EQ(target.data.rows[999].y, 1998.25f);
    EXPECT_EQ(target.data.rows[999].a, 999);
    EXPECT_EQ(target.data.rows[999].n, 1000);
    const std::string echo = run.echo();
    const std::string line_end = platform_text("\n");
    std::size_t lines = 0;
    // Counts line ends in the platform's own form. Going on one character after each hit is
    // enough, because a line end of two characters cannot overlap with the next one.
    for (std::size_t at = echo.find(line_end); at != std::string::npos; at = echo.find(line_end, at + 1)) {
        ++lines;
    }
    // One header line and 1000 rows.
    EXPECT_EQ(lines, 1001u);
    const std::string last_line = platform_text("       999.5000      1998.2500       999         1\n");
    // Guards the subtraction below, which is unsigned and would wrap to a huge position if the
    // echo were shorter than one line.
    ASSERT_GE(echo.size(), last_line.size());
    EXPECT_EQ(echo.substr(echo.size() - last_line.size()), last_line);
}

// The parts of one refusal message, put together by the test. RowsCutShort, for one, expects
// "raffledata.txt, row 2, field b: expected a whole decimal integer, found end of file". The found
// text already carries its quotes and escapes, since "end of file" has none.
struct RefusalCase {
    const char* name;
    std::string data_file;
    const char* place;  // "header" or "row k"
    const char* field;
    const char* expected;
    std::string found;
};

// Numbers have two wordings each, one for text of the wrong form and one for a well-formed value
// out of range: "3.5" as a row count gets the first, "2147483648" the second.
constexpr const char* INTEGER = "a whole decimal integer";
constexpr const char* INTEGER_IN_RANGE = "a whole decimal integer from -2147483648 to 2147483647";
constexpr const char* DECIMAL = "a decimal number";
constexpr const char* DECIMAL_IN_RANGE = "a decimal number of magnitude at most 3.4028235e+38";
constexpr const char* COUNT = "a count of zero or more";
constexpr const char* QUANTITY = "a quantity of zero or more";

void PrintTo(const RefusalCase& test_case, std::ostream* out) { *out << test_case.name; }

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, NamesThePlaceAndTextAndChangesNothing) {
    const RefusalCase& test_case = GetParam();
    RunDirectory run(test_case.data_file);
    LoadTarget target;

    const LoadOutcome outcome = load_data_set(run.directory.path(), target.data);

    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(outcome.message, std::string("raffledata.txt, ") + test_case.place + ", field " + test_case.field +
                                   ": expected " + test_case.expected + ", found " + test_case.found + "\n");
    // Several cases fail only in their second row, after a valid header and first row, so a load
    // may not store anything in the caller's data set until the whole file has been accepted.
    EXPECT_TRUE(target.untouched());
    run.expect_outputs_untouched();
}

// UnprintableText gives its length, 18, because the text contains a zero byte at which a plain C
// string would end. RowTotalAboveInt32 has two counts that are valid alone, and only their sum,
// 2147483648, is too large, so the refusal names b, the field that completes it.
// FieldOneCharacterTooLong has 4097 characters, one more than the longest field the echo cases
// load; its full length is not known to the message, which says "more than 4096".
INSTANTIATE_TEST_SUITE_P(
    Fields, RefusalTest,
    ::testing::Values(
        RefusalCase{"EmptyFile", "", "header", "r0", DECIMAL, "end of file"},
        RefusalCase{"WhiteSpaceOnly", " \n\t\r\n", "header", "r0", DECIMAL, "end of file"},
        RefusalCase{"HeaderCutShort", "1 2", "header", "N", INTEGER, "end of file"},
        RefusalCase{"Word", "abc 2 0", "header", "r0", DECIMAL, "\"abc\""},
        RefusalCase{"NotANumber", "1 nan 0", "header", "t0", DECIMAL, "\"nan\""},
        RefusalCase{"Infinity", "-inf 1 0", "header", "r0", DECIMAL, "\"-inf\""},
        RefusalCase{"Hexadecimal", "0x1p3 1 0", "header", "r0", DECIMAL, "\"0x1p3\""},
        RefusalCase{"FloatTooLarge", "1e39 1 0", "header", "r0", DECIMAL_IN_RANGE, "\"1e39\""},
        RefusalCase{"NegativeFloatTooLarge", "1 -3.5e38 0", "header", "t0", DECIMAL_IN_RANGE, "\"-3.5e38\""},
        RefusalCase{"FractionalCount", "1 2 3.5", "header", "N", INTEGER, "\"3.5\""},
        RefusalCase{"ExponentInCount", "1 2 1e3", "header", "N", INTEGER, "\"1e3\""},
        RefusalCase{"CountAboveInt32", "1 2 2147483648", "header", "N", INTEGER_IN_RANGE, "\"2147483648\""},
        RefusalCase{"CountBelowInt32", "1 2 -2147483649", "header", "N", INTEGER_IN_RANGE, "\"-2147483649\""},
        RefusalCase{"HugeCount", "1 2 +99999999999999999999", "header", "N", INTEGER_IN_RANGE,
                    "\"+99999999999999999999\""},
        RefusalCase{"TooManyRows", "1 2 1001", "header", "N", "a row count of at most 1000", "\"1001\""},
        RefusalCase{"RowsCutShort", "1 2 2\n1 2 3 4\n1 2 3", "row 2", "b", INTEGER, "end of file"},
        RefusalCase{"NoRowAtAll", "1 2 1\n", "row 1", "x", DECIMAL, "end of file"},
        RefusalCase{"TextGluedToTheLastField", "1 2 1\n1 2 3 4x", "row 1", "b", INTEGER, "\"4x\""},
        RefusalCase{"PointAlone", "1 2 1\n. 2 3 4", "row 1", "x", DECIMAL, "\".\""},
        RefusalCase{"ExponentWithoutDigits", "1 2 1\n1 1e 3 4", "row 1", "y", DECIMAL, "\"1e\""},
        RefusalCase{"TwoSigns", "1 2 1\n1 2 +-3 4", "row 1", "a", INTEGER, "\"+-3\""},
        RefusalCase{"NegativeX", "1 2 1\n-1 2 3 4", "row 1", "x", QUANTITY, "\"-1\""},
        RefusalCase{"NegativeY", "1 2 2\n1 2 3 4\n1 -0.5 3 4", "row 2", "y", QUANTITY, "\"-0.5\""},
        RefusalCase{"NegativeA", "1 2 1\n1 2 -3 4", "row 1", "a", COUNT, "\"-3\""},
        RefusalCase{"NegativeB", "1 2 1\n1 2 3 -4", "row 1", "b", COUNT, "\"-4\""},
        RefusalCase{"RowTotalAboveInt32", "1 2 1\n1 2 2147483647 1", "row 1", "b",
                    "a count whose row total a + b stays within 2147483647", "\"1\""},
        RefusalCase{"UnprintableText", std::string("1 2 1\n1 \"q\\\x01\xff\0 3 4", 18), "row 1", "y", DECIMAL,
                    "\"\\\"q\\\\\\x01\\xFF\\x00\""},
        RefusalCase{"LongText", "1 2 1\n" + std::string(50, '7') + "z 2 3 4", "row 1", "x", DECIMAL,
                    "\"" + std::string(40, '7') + "...\" (51 characters)"},
        RefusalCase{"FieldOneCharacterTooLong", "1 2 1\n" + std::string(4096, '0') + "1 2 3 4", "row 1", "x",
                    DECIMAL, "\"" + std::string(40, '0') + "...\" (more than 4096 characters)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param_info) { return std::string(param_info.param.name); });

// Without a data file the load must end before it touches the echo, so the earlier one stays and
// no file is added.
TEST(LoadDataSet, MissingDataFileIsNamedWithTheReason) {
    TemporaryDirectory directory;
    write_bytes(directory.path() / ECHO_FILE_NAME, EARLIER_ECHO);
    LoadTarget target;

    const LoadOutcome outcome = load_data_set(directory.path(), target.data);

    EXPECT_FALSE(outcome.loaded);
    // The reason is taken from the same error category at run time, as its wording differs between
    // platforms.
    EXPECT_EQ(outcome.message,
              "Cannot open raffledata.txt: " + std::generic_category().message(ENOENT) + "\n");
    EXPECT_TRUE(target.untouched());
    EXPECT_EQ(read_bytes(directory.path() / ECHO_FILE_NAME), EARLIER_ECHO);
    EXPECT_EQ(directory.entries(), std::set<std::string>{ECHO_FILE_NAME});
}

#ifndef _WIN32

TEST(LoadDataSet, UnreadableDataFileIsNamedWithTheReason) {
    TemporaryDirectory directory;
    // A directory under the data file's name can be opened for reading on POSIX systems, but
    // reading from it fails with EISDIR. That reaches the "Cannot read" message rather than
    // "Cannot open", and does so whatever rights the user running the tests has.
    std::filesystem::create_directory(directory.path() / DATA_FILE_NAME);
    LoadTarget target;

    const LoadOutcome outcome = load_data_set(directory.path(), target.data);

    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(outcome.message,
              "Cannot read raffledata.txt: " + std::generic_category().message(EISDIR) + "\n");
    EXPECT_EQ(directory.entries(), std::set<std::string>{DATA_FILE_NAME});
}

// The echo is written in a child process whose file size limit it exceeds;
// the child reports through a pipe and its exit status.
TEST(LoadDataSet, EchoBeyondTheFileSizeLimitIsRefusedAndTheEarlierEchoKept) {
    RunDirectory run("1 2 1\n10 20 3 5\n");  // its echo takes 97 bytes
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);

    // The file size limit holds for a whole process, and once the hard limit is lowered an
    // ordinary process cannot raise it again. Setting it in a child leaves the test program and
    // the tests after this one without it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_ends[0]);
        // By default SIGXFSZ ends the process at the first write past the limit. Ignored, it lets
        // that write fail with EFBIG, the error the load has to report.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 50 bytes: room for the 46-byte header line, but not for the
        // 51-byte row after it.
        const rlimit limit{50, 50};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        LoadTarget target;
        const LoadOutcome outcome = load_data_set(run.directory.path(), target.data);
        // The limit applies to the size of files, not to a pipe, so the message can still be sent.
        const ssize_t sent = write(pipe_ends[1], outcome.message.data(), outcome.message.size());
        if (sent != static_cast<ssize_t>(outcome.message.size())) _exit(4);
        if (outcome.loaded) _exit(2);
        // _exit ends the child without running destructors or flushing stdio buffers copied from
        // the parent, so it neither acts on the shared directory through its copy of run nor goes
        // on into the remaining tests.
        _exit(target.untouched() ? 0 : 5);
    }

    // The parent has to close its own copy of the write end, or read would never see the end of
    // the pipe and the loop below would wait forever.
    close(pipe_ends[1]);
    std::string message;
    char buffer[256];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, so the child cannot be stuck on a full pipe while
    // the parent waits for it.
    ASSERT_EQ(waitpid(child, &status, 0), child);

    // WEXITSTATUS has a meaning only for a child that exited by itself, so this is checked first.
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: loaded, 3: no limit, 4: pipe, 5: data set changed";
    EXPECT_EQ(message, "Cannot write checkdata.txt: " + std::generic_category().message(EFBIG) + "\n");
    // Run in the parent, on the directory both processes share: the failed write must leave
    // neither a shortened echo nor an unfinished file behind.
    run.expect_outputs_untouched();
}

#endif

}  // namespace
}  // namespace raffle
