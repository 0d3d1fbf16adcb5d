// The SVG picture read back as XML with expat: three panels, each with its
// histogram, the observed estimate's line, the shaded tail holding exactly
// the replicates counted for the p-value, and the p-value's text.
#include "report/reference_plot.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "inference/tail_tests.h"
#include "support/data_sets.h"

namespace raffle {
namespace {

// One histogram rectangle: its place in SVG coordinates, and the number of replicates it stands
// for, read from data-count rather than worked out from its height.
struct Bar {
    double x = 0.0;
    double width = 0.0;
    long long count = 0;
    bool tail = false;
};

struct PanelSeen {
    std::vector<Bar> bars;
    std::vector<double> observed_x;
    std::vector<std::string> p_texts;
    int null_lines = 0;
};

struct Picture {
    bool well_formed = false;
    std::string root;
    std::vector<std::string> panel_ids;
    std::map<std::string, PanelSeen> panels;
};

// Handed to the expat callbacks through the user data pointer. An empty panel means the parser is
// outside every panel, and on_start then skips the element.
struct ParseState {
    Picture picture;
    std::string panel;       // the panel being read
    bool in_p_text = false;
    std::string text;
};

// Expat passes attributes as alternating names and values ended by a null pointer, hence the step
// of two.
std::map<std::string, std::string> attributes_of(const XML_Char** attributes) {
    std::map<std::string, std::string> map;
    for (int i = 0; attributes[i] != nullptr; i += 2) map[attributes[i]] = attributes[i + 1];
    return map;
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** raw) {
    ParseState& state = *static_cast<ParseState*>(data);
    const std::string element = name;
    auto attributes = attributes_of(raw);
    if (state.picture.root.empty()) state.picture.root = element;
    // Indexing adds an empty string when there is no class, so such an element matches none of the
    // cases below. The reference stays valid while further lookups insert keys, because std::map
    // does not move its nodes.
    const std::string& css = attributes["class"];
    if (element == "g" && css == "panel") {
        state.panel = attributes["id"];
        state.picture.panel_ids.push_back(state.panel);
        return;
    }
    // The root and anything drawn between panels stop here. The next line creates the panel's
    // entry on its first inner element, so a group with nothing inside is listed in panel_ids but
    // has no entry in panels.
    if (state.panel.empty()) return;
    PanelSeen& panel = state.picture.panels[state.panel];
    if (element == "rect" && (css == "bar" || css == "bar tail")) {
        panel.bars.push_back({std::stod(attributes["x"]), std::stod(attributes["width"]),
                              std::stoll(attributes["data-count"]), css == "bar tail"});
    } else if (element == "line" && css == "observed") {
        panel.observed_x.push_back(std::stod(attributes["x1"]));
    } else if (element == "line" && css == "null") {
        ++panel.null_lines;
    } else if (element == "text" && css == "p-value") {
        state.in_p_text = true;
        state.text.clear();
    }
}

void XMLCALL on_end(void* data, const XML_Char* name) {
    ParseState& state = *static_cast<ParseState*>(data);
    // Only the end of the text element closes the collection, so characters inside a nested
    // element such as a tspan are gathered too.
    if (state.in_p_text && std::string(name) == "text") {
        state.picture.panels[state.panel].p_texts.push_back(state.text);
        state.in_p_text = false;
    }
    // Any closing group ends the panel, not just the panel's own. The reading therefore relies on
    // panels that hold no inner groups ahead of the elements looked for.
    if (std::string(name) == "g") state.panel.clear();
}

void XMLCALL on_text(void* data, const XML_Char* text, int length) {
    ParseState& state = *static_cast<ParseState*>(data);
    // Expat may deliver one run of text in several calls, and the characters are not
    // null-terminated, so each piece is appended by its length.
    if (state.in_p_text) state.text.append(text, static_cast<std::size_t>(length));
}

Picture parse_svg(const std::string& svg) {
    ParseState state;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_text);
    // The final argument 1 marks the buffer as the whole document, so an element left open is an
    // error as well. After an error the picture keeps what was read up to that point, which is why
    // the tests assert well_formed before they look at anything else.
    state.picture.well_formed =
        XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return state.picture;
}

// A sorted sample of 400 values spread evenly over [centre - half, centre + half].
std::vector<double> spread_sample(double centre, double half) {
    std::vector<double> values;
    // Takes the middle of each of 400 equal steps, so the ends themselves are never hit: centre
    // 1.2 and half 1.0 give 0.2025, 0.2075 and so on up to 2.1975.
    for (int i = 0; i < 400; ++i) values.push_back(centre - half + 2.0 * half * (i + 0.5) / 400.0);
    return values;
}

// (With a fourth sample, of the test of t = 0 with r free, a fourth panel.)
TEST(ReferencePlot, ThreePanelsWithTheirLinesShadedTailsAndPValues) {
    const DataSet data = testing::data_set("1 1.5 1\n1 1 3 4\n");
    ReferenceSamples samples{spread_sample(1.2, 1.0), spread_sample(1.6, 1.0), spread_sample(0.4, 0.4)};
    samples.free_r_zero_t_samples = spread_sample(1.5, 1.0);
    // r above its sample's middle (upper tail), t below (lower tail), and t
    // beyond every value of the zero null's sample (an empty tail); one
    // estimate falls exactly on a sample value, which the tail takes in.
    const Estimates observed{1.5, samples.inputted_t_samples[90], 0, false};
    const TailTests tests = tail_tests(data, observed, samples);
    // The estimate of t is value 90 of a sorted sample, 0.6 + 2 * 90.5 / 400 = 1.0525. The 90
    // values below it and the value itself make 91. The zero null's sample ends at 0.799, below
    // the estimate, so its count is 0.
    ASSERT_EQ(tests.t_test.tail, Tail::lower);
    ASSERT_EQ(tests.t_test.count, 91);
    ASSERT_EQ(tests.zero_t_test.count, 0);

    const Picture picture = parse_svg(reference_plot_svg(data, tests, samples));
    ASSERT_TRUE(picture.well_formed);
    EXPECT_EQ(picture.root, "svg");
    ASSERT_EQ(picture.panel_ids, (std::vector<std::string>{"r-under-null", "t-under-null", "t-under-zero-null",
                                                           "t-under-free-r-zero-null"}));
    ASSERT_GT(tests.free_r_zero_t_test.count, 0);

    // Must stay in the order of the panel ids asserted above, because the loop pairs the two by
    // index.
    const TailTest* panel_tests[] = {&tests.r_test, &tests.t_test, &tests.zero_t_test, &tests.free_r_zero_t_test};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(picture.panel_ids[static_cast<std::size_t>(i)]);
        const PanelSeen& panel = picture.panels.at(picture.panel_ids[static_cast<std::size_t>(i)]);
        const TailTest& test = *panel_tests[i];
        ASSERT_EQ(panel.observed_x.size(), 1u);
        EXPECT_EQ(panel.null_lines, 1);
        ASSERT_EQ(panel.p_texts.size(), 1u);
        char p_text[32];
        std::snprintf(p_text, sizeof p_text, "p = %.4f", test.p);
        // Searching from position 0 makes this a prefix test: the text has to begin with the
        // p-value but may go on after it.
        EXPECT_EQ(panel.p_texts[0].rfind(p_text, 0), 0u) << panel.p_texts[0];

        long long all = 0;
        long long shaded = 0;
        const double line = panel.observed_x[0];
        for (const Bar& bar : panel.bars) {
            all += bar.count;
            if (bar.tail) shaded += bar.count;
            // Tail bars lie wholly beyond the line on the tail's side, the rest wholly on the other.
            const bool beyond = test.tail == Tail::upper ? bar.x >= line - 0.01 : bar.x + bar.width <= line + 0.01;
            // Works both ways: a shaded bar that starts before the line fails, and so does an
            // unshaded bar lying beyond it. With an upper tail and the line at 200, a bar from
            // 199.995 counts as beyond, one from 190 to 210 does not.
            EXPECT_EQ(bar.tail, beyond) << "bar at " << bar.x;
        }
        // No replicate may be lost at the edges of the histogram. The shaded sum can equal the
        // exact count only if no bin mixes values from both sides of the estimate.
        EXPECT_EQ(all, 400);
        EXPECT_EQ(shaded, test.count);
    }
}

TEST(ReferencePlot, EqualSamplesAndANonFiniteEstimateStillMakeAPicture) {
    const DataSet data = testing::data_set("1 1 0\n");
    const ReferenceSamples samples{std::vector<double>(50, 100.0), std::vector<double>(50, 0.01),
                                   std::vector<double>(50, 0.01)};
    // Here r equals every value of its sample, which leaves the histogram no spread to divide, and
    // t is NaN, which has no place on an axis. The r panel still has to show its line, and the t
    // panel has to appear without one.
    const Estimates observed{100.0, std::nan(""), 0, false};
    const Picture picture = parse_svg(reference_plot_svg(data, tail_tests(data, observed, samples), samples));
    ASSERT_TRUE(picture.well_formed);
    // The fourth sample is left empty, so there is no fourth panel.
    ASSERT_EQ(picture.panel_ids.size(), 3u);
    EXPECT_EQ(picture.panels.at("r-under-null").observed_x.size(), 1u);
    EXPECT_TRUE(picture.panels.at("t-under-null").observed_x.empty());
    long long all = 0;
    for (const Bar& bar : picture.panels.at("r-under-null").bars) all += bar.count;
    EXPECT_EQ(all, 50);
}

// Estimates piled at 0 get a bin of their own from 0, also beside an
// estimate just above 0.
TEST(ReferencePlot, APileAtZeroFillsTheFirstBin) {
    const DataSet data = testing::data_set("1 1 0\n");
    std::vector<double> zero_t(300, 0.0);
    // Adds 0.1 to 0.991 after the 300 zeros, which keeps the sample sorted. Of these values 55 are
    // at least 0.5, and all 100 are at least 1e-12.
    for (int i = 0; i < 100; ++i) zero_t.push_back(0.1 + 0.009 * i);
    const ReferenceSamples samples{zero_t, zero_t, zero_t};
    for (const double t : {0.5, 1e-12}) {
        const Estimates observed{1.0, t, 0, false};
        const TailTests tests = tail_tests(data, observed, samples);
        const Picture picture = parse_svg(reference_plot_svg(data, tests, samples));
        ASSERT_TRUE(picture.well_formed) << t;
        const std::vector<Bar>& bars = picture.panels.at("t-under-zero-null").bars;
        ASSERT_FALSE(bars.empty()) << t;
        // Exactly 300 means that the zeros share their bin with none of the values from 0.1 up,
        // even when the estimate almost touches 0.
        EXPECT_EQ(bars.front().count, 300) << t;
        long long shaded = 0;
        for (const Bar& bar : bars) shaded += bar.tail ? bar.count : 0;
        EXPECT_EQ(shaded, tests.zero_t_test.count) << t;
    }
}

}  // namespace
}  // namespace raffle
