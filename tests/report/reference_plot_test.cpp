// The SVG picture read back as XML with expat: three panels, each with its
// histogram, the observed estimate's line, the shaded tail holding exactly
// the replicates counted for the p-value, and the p-value's text; the
// replicates of t at 0 in a bar of their own; and no text meeting another, a
// bar, a tick or a line, each text's box worked out from its position, its
// anchor and the font size the picture's style gives its class (no font is
// read: text_box's widths bound those of every character from above).
#include "report/reference_plot.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "inference/data_set_analysis.h"
#include "inference/tail_tests.h"
#include "inference/tested_hypotheses.h"
#include "support/data_sets.h"
#include "support/program_samples.h"

namespace raffle {
namespace {

struct Bar {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    long long count = 0;
    bool tail = false;
    bool at_zero = false;
};

struct Text {
    std::set<std::string> classes;
    std::string content;
    double x = 0.0;
    double y = 0.0;
    TextAnchor anchor = TextAnchor::start;
    bool turned = false;  // rotate(-90 x y)
};

struct Line {
    std::string css;
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
};

struct PanelSeen {
    std::vector<Bar> bars;
    std::vector<Text> texts;
    std::vector<Line> lines;
    std::vector<Line> of(const std::string& css) const {
        std::vector<Line> found;
        for (const Line& line : lines)
            if (line.css == css) found.push_back(line);
        return found;
    }
    std::vector<std::string> texts_of(const std::string& css) const {
        std::vector<std::string> found;
        for (const Text& text : texts)
            if (text.classes.count(css)) found.push_back(text.content);
        return found;
    }
};

struct Picture {
    bool well_formed = false;
    std::string root;
    double width = 0.0;
    double height = 0.0;
    std::string style;
    std::vector<std::string> panel_ids;
    std::map<std::string, PanelSeen> panels;
};

struct ParseState {
    Picture picture;
    std::string panel;  // the panel being read
    bool in_style = false;
    Text* text = nullptr;  // the text being read
};

// Expat passes attributes as alternating names and values ended by a null pointer, hence the step
// of two.
std::map<std::string, std::string> attributes_of(const XML_Char** attributes) {
    std::map<std::string, std::string> map;
    for (int i = 0; attributes[i] != nullptr; i += 2) map[attributes[i]] = attributes[i + 1];
    return map;
}

std::set<std::string> classes_of(const std::string& css) {
    std::istringstream words(css);
    std::set<std::string> classes;
    for (std::string word; words >> word;) classes.insert(word);
    return classes;
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** raw) {
    ParseState& state = *static_cast<ParseState*>(data);
    const std::string element = name;
    auto attributes = attributes_of(raw);
    if (state.picture.root.empty()) {
        state.picture.root = element;
        state.picture.width = std::stod(attributes["width"]);
        state.picture.height = std::stod(attributes["height"]);
    }
    if (element == "style") state.in_style = true;
    const std::set<std::string> classes = classes_of(attributes["class"]);
    if (element == "g" && classes.count("panel")) {
        state.panel = attributes["id"];
        state.picture.panel_ids.push_back(state.panel);
        return;
    }
    if (state.panel.empty()) return;
    PanelSeen& panel = state.picture.panels[state.panel];
    if (element == "rect" && classes.count("bar")) {
        panel.bars.push_back({std::stod(attributes["x"]), std::stod(attributes["y"]), std::stod(attributes["width"]),
                              std::stod(attributes["height"]), std::stoll(attributes["data-count"]),
                              classes.count("tail") > 0, classes.count("at-zero") > 0});
    } else if (element == "line") {
        panel.lines.push_back({attributes["class"], std::stod(attributes["x1"]), std::stod(attributes["y1"]),
                               std::stod(attributes["x2"]), std::stod(attributes["y2"])});
    } else if (element == "text") {
        Text text;
        text.classes = classes;
        text.x = std::stod(attributes["x"]);
        text.y = std::stod(attributes["y"]);
        const std::string& anchor = attributes["text-anchor"];
        text.anchor = anchor == "middle" ? TextAnchor::middle : anchor == "end" ? TextAnchor::end : TextAnchor::start;
        const std::string& transform = attributes["transform"];
        if (!transform.empty()) {
            double angle = 0.0, about_x = 0.0, about_y = 0.0;
            EXPECT_EQ(std::sscanf(transform.c_str(), "rotate(%lf %lf %lf)", &angle, &about_x, &about_y), 3)
                << transform;
            EXPECT_EQ(angle, -90.0);
            EXPECT_EQ(about_x, text.x);
            EXPECT_EQ(about_y, text.y);
            text.turned = true;
        }
        panel.texts.push_back(text);
        state.text = &panel.texts.back();
    }
}

void XMLCALL on_end(void* data, const XML_Char* name) {
    ParseState& state = *static_cast<ParseState*>(data);
    const std::string element = name;
    if (element == "text") state.text = nullptr;
    if (element == "style") state.in_style = false;
    if (element == "g") state.panel.clear();
}

void XMLCALL on_text(void* data, const XML_Char* text, int length) {
    ParseState& state = *static_cast<ParseState*>(data);
    if (state.text) state.text->content.append(text, static_cast<std::size_t>(length));
    if (state.in_style) state.picture.style.append(text, static_cast<std::size_t>(length));
}

Picture parse_svg(const std::string& svg) {
    ParseState state;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_text);
    state.picture.well_formed = XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return state.picture;
}

// A text's font as the picture's style sets it: the rule for "text", then
// those of its classes, later rules over earlier ones.
struct Font {
    double size = 16.0;  // SVG's default
    bool bold = false;
};

// The value of a declaration "name:value" among "a:b;c:d", or "".
std::string declared(const std::string& declarations, const std::string& name) {
    std::istringstream list(declarations);
    for (std::string declaration; std::getline(list, declaration, ';');) {
        const std::size_t colon = declaration.find(':');
        if (colon != std::string::npos && declaration.substr(0, colon) == name) return declaration.substr(colon + 1);
    }
    return "";
}

Font font_of(const Picture& picture, const Text& text) {
    Font font;
    for (const bool class_rules : {false, true}) {
        // Rules "selector,selector{declarations}" one after another.
        std::size_t at = 0;
        for (std::size_t open; (open = picture.style.find('{', at)) != std::string::npos;) {
            const std::size_t close = picture.style.find('}', open);
            const std::string selectors = picture.style.substr(at, open - at);
            const std::string declarations = picture.style.substr(open + 1, close - open - 1);
            at = close + 1;
            bool applies = false;
            std::istringstream list(selectors);
            for (std::string selector; std::getline(list, selector, ',');) {
                if (!class_rules && selector == "text") applies = true;
                if (class_rules && selector.size() > 1 && selector[0] == '.' && text.classes.count(selector.substr(1)))
                    applies = true;
            }
            if (!applies) continue;
            if (const std::string size = declared(declarations, "font-size"); !size.empty())
                font.size = std::stod(size);
            if (const std::string weight = declared(declarations, "font-weight"); !weight.empty())
                font.bold = weight == "bold";
        }
    }
    return font;
}

std::string describe(const Text& text) { return "text \"" + text.content + "\""; }

// Every meeting of a text with another text, a bar, a tick or a line of the
// observed estimate or the null, and every text out of the picture.
std::vector<std::string> collisions(const Picture& picture) {
    struct Placed {
        std::string what;
        PlotBox box;
    };
    std::vector<Placed> texts;
    std::vector<Placed> shapes;
    for (const auto& [id, panel] : picture.panels) {
        for (const Text& text : panel.texts) {
            const Font font = font_of(picture, text);
            texts.push_back({id + ": " + describe(text),
                             text_box(text.content, text.x, text.y, text.anchor, font.size, font.bold, text.turned)});
        }
        for (const Bar& bar : panel.bars)
            shapes.push_back(
                {id + ": bar at x " + std::to_string(bar.x), {bar.x, bar.y, bar.x + bar.width, bar.y + bar.height}});
        for (const Line& line : panel.lines) {
            if (line.css != "tick" && line.css != "observed" && line.css != "null") continue;
            // The line's stroke, half a pixel each side.
            shapes.push_back({id + ": " + line.css + " line at x " + std::to_string(line.x1),
                              {std::min(line.x1, line.x2) - 0.5, std::min(line.y1, line.y2) - 0.5,
                               std::max(line.x1, line.x2) + 0.5, std::max(line.y1, line.y2) + 0.5}});
        }
    }
    std::vector<std::string> found;
    const PlotBox canvas{0.0, 0.0, picture.width, picture.height};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const PlotBox& box = texts[i].box;
        if (box.left < canvas.left || box.top < canvas.top || box.right > canvas.right || box.bottom > canvas.bottom)
            found.push_back(texts[i].what + " leaves the picture");
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            if (boxes_overlap(box, texts[j].box)) found.push_back(texts[i].what + " meets " + texts[j].what);
        for (const Placed& shape : shapes)
            if (boxes_overlap(box, shape.box)) found.push_back(texts[i].what + " meets " + shape.what);
    }
    return found;
}

// The tail's replicates as the bars shade them, and every replicate drawn.
struct Shading {
    long long shaded = 0;
    long long all = 0;
};

Shading shading_of(const PanelSeen& panel) {
    Shading shading;
    for (const Bar& bar : panel.bars) {
        shading.all += bar.count;
        if (bar.tail) shading.shaded += bar.count;
    }
    return shading;
}

// A sorted sample of `count` values spread evenly over [centre - half, centre + half].
std::vector<double> spread_sample(double centre, double half, int count = 400) {
    std::vector<double> values;
    for (int i = 0; i < count; ++i) values.push_back(centre - half + 2.0 * half * (i + 0.5) / count);
    return values;
}

using Drawn = testing::ProgramSamples;

Drawn drawn(const DataSet& data, const std::vector<double>& r, const std::vector<double>& t,
            const std::vector<double>& zero_t, const std::optional<std::vector<double>>& free_r_t = std::nullopt) {
    return testing::program_samples(data, r, t, zero_t, free_r_t);
}

// (With a fourth sample, of the test of t = 0 with r free, a fourth panel.)
TEST(ReferencePlot, ThreePanelsWithTheirLinesShadedTailsAndPValues) {
    const DataSet data = testing::data_set("1 1.5 1\n1 1 3 4\n");
    const Drawn run =
        drawn(data, spread_sample(1.2, 1.0), spread_sample(1.6, 1.0), spread_sample(0.4, 0.4), spread_sample(1.5, 1.0));
    // r above its sample's middle (upper tail), t below (lower tail), and t
    // beyond every value of the zero null's sample (an empty tail); one
    // estimate falls exactly on a sample value, which the tail takes in.
    const Estimates observed{1.5, spread_sample(1.6, 1.0)[90], 0, false};
    const TailTests tests = tail_tests(run.job, observed, run.samples);
    ASSERT_EQ(tests.named(T_TEST).test.tail, Tail::lower);
    ASSERT_EQ(tests.named(T_TEST).test.count, 91);
    ASSERT_EQ(tests.named(ZERO_T_TEST).test.count, 0);

    const Picture picture = parse_svg(reference_plot_svg(tests, run.samples));
    ASSERT_TRUE(picture.well_formed);
    EXPECT_EQ(picture.root, "svg");
    ASSERT_EQ(picture.panel_ids, (std::vector<std::string>{"r-under-null", "t-under-null", "t-under-zero-null",
                                                           "t-under-free-r-zero-null"}));
    ASSERT_GT(tests.named(FREE_R_ZERO_T_TEST).test.count, 0);

    const TailTest* panel_tests[] = {&tests.named(R_TEST).test, &tests.named(T_TEST).test,
                                     &tests.named(ZERO_T_TEST).test, &tests.named(FREE_R_ZERO_T_TEST).test};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(picture.panel_ids[static_cast<std::size_t>(i)]);
        const PanelSeen& panel = picture.panels.at(picture.panel_ids[static_cast<std::size_t>(i)]);
        const TailTest& test = *panel_tests[i];
        ASSERT_EQ(panel.of("observed").size(), 1u);
        EXPECT_EQ(panel.of("null").size(), 1u);
        const std::vector<std::string> p_texts = panel.texts_of("p-value");
        ASSERT_EQ(p_texts.size(), 1u);
        char p_text[32];
        std::snprintf(p_text, sizeof p_text, "p = %.4f", test.p);
        EXPECT_EQ(p_texts[0].rfind(p_text, 0), 0u) << p_texts[0];

        const double line = panel.of("observed")[0].x1;
        for (const Bar& bar : panel.bars) {
            // Tail bars lie wholly beyond the line on the tail's side, the rest
            // wholly on the other (to the rounding of x, width and line to 0.01).
            const bool beyond = test.tail == Tail::upper ? bar.x >= line - 0.02 : bar.x + bar.width <= line + 0.02;
            EXPECT_EQ(bar.tail, beyond) << "bar at " << bar.x;
        }
        EXPECT_EQ(shading_of(panel).all, 400);
        EXPECT_EQ(shading_of(panel).shaded, test.count);
    }
    EXPECT_EQ(collisions(picture), std::vector<std::string>{});
}

TEST(ReferencePlot, EqualSamplesAndANonFiniteEstimateStillMakeAPicture) {
    const DataSet data = testing::data_set("1 1 0\n");
    const Drawn run =
        drawn(data, std::vector<double>(50, 100.0), std::vector<double>(50, 0.01), std::vector<double>(50, 0.01));
    const Estimates observed{100.0, std::nan(""), 0, false};
    const Picture picture = parse_svg(reference_plot_svg(tail_tests(run.job, observed, run.samples), run.samples));
    ASSERT_TRUE(picture.well_formed);
    ASSERT_EQ(picture.panel_ids.size(), 3u);
    EXPECT_EQ(picture.panels.at("r-under-null").of("observed").size(), 1u);
    EXPECT_TRUE(picture.panels.at("t-under-null").of("observed").empty());
    EXPECT_EQ(shading_of(picture.panels.at("r-under-null")).all, 50);
    EXPECT_EQ(collisions(picture), std::vector<std::string>{});
}

// The replicates of t within 1e-4 of 0 make a bar of their own, left of the
// histogram and apart from it, with their count written over it; the
// vertical axis is scaled to the other bars, so the bar at 0 is cut. Where
// the estimate is among them, their tail's share is shaded, on the tail's
// side.
TEST(ReferencePlot, ReplicatesOfTAtZeroMakeABarOfTheirOwn) {
    const DataSet data = testing::data_set("1 1 0\n");
    std::vector<double> t_sample(300, 0.0);
    t_sample.insert(t_sample.end(), 20, 5e-5);  // within the search's noise of 0
    t_sample.insert(t_sample.end(), 10, 2e-4);  // beyond it: in the histogram
    for (int i = 0; i < 100; ++i) t_sample.push_back(0.1 + 0.009 * i);
    const Drawn run = drawn(data, spread_sample(1.0, 0.5, 430), t_sample, t_sample);
    struct Case {
        double t;
        const char* panel;
        long long at_zero_in_tail;
    };
    const Case cases[] = {
        {0.5, "t-under-zero-null", 0},     // beyond every replicate at 0
        {1e-12, "t-under-zero-null", 20},  // among them, upper tail: those at 5e-5
        {1e-12, "t-under-null", 300},      // among them, lower tail (t0 = 1): those at 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.panel) + " at t = " + std::to_string(c.t));
        const TailTests tests = tail_tests(run.job, Estimates{1.0, c.t, 0, false}, run.samples);
        const Picture picture = parse_svg(reference_plot_svg(tests, run.samples));
        ASSERT_TRUE(picture.well_formed);
        const PanelSeen& panel = picture.panels.at(c.panel);
        const TailTest& test = tests.named(std::string(c.panel) == "t-under-null" ? T_TEST : ZERO_T_TEST).test;

        std::vector<Bar> at_zero;
        double histogram_left = 1e300;
        double tallest_other = 0.0;
        for (const Bar& bar : panel.bars) {
            if (bar.at_zero) {
                at_zero.push_back(bar);
            } else {
                histogram_left = std::min(histogram_left, bar.x);
                tallest_other = std::max(tallest_other, bar.height);
            }
        }
        ASSERT_EQ(at_zero.size(), c.at_zero_in_tail == 0 || c.at_zero_in_tail == 320 ? 1u : 2u);
        long long count = 0;
        long long in_tail = 0;
        for (const Bar& bar : at_zero) {
            count += bar.count;
            in_tail += bar.tail ? bar.count : 0;
            EXPECT_LT(bar.x + bar.width, histogram_left);
        }
        EXPECT_EQ(count, 320);
        EXPECT_EQ(in_tail, c.at_zero_in_tail);
        if (at_zero.size() == 2) {
            // The tail's share on the tail's side.
            EXPECT_EQ(at_zero[0].tail, test.tail == Tail::lower);
            EXPECT_LT(at_zero[0].x, at_zero[1].x);
        }
        EXPECT_EQ(panel.texts_of("at-zero-label"), std::vector<std::string>{"320"});
        EXPECT_EQ(shading_of(panel).all, 430);
        EXPECT_EQ(shading_of(panel).shaded, test.count);

        // Scaled to the other bars: the tallest of them fills most of the
        // plot's height, and the bar at 0, taller, is cut.
        const std::vector<Line> axes = panel.of("axis");
        double plot_height = 0.0;
        for (const Line& axis : axes) plot_height = std::max(plot_height, std::fabs(axis.y2 - axis.y1));
        EXPECT_GT(tallest_other, 0.5 * plot_height);
        EXPECT_FALSE(panel.of("break").empty());
        EXPECT_EQ(collisions(picture), std::vector<std::string>{});
    }
    // No bar of its own for r, nor where no t is at 0.
    const Drawn none_at_zero = drawn(data, spread_sample(1.0, 0.5), spread_sample(1.0, 0.5), spread_sample(1.0, 0.5));
    const Picture picture = parse_svg(reference_plot_svg(
        tail_tests(none_at_zero.job, Estimates{1.0, 1.0, 0, false}, none_at_zero.samples), none_at_zero.samples));
    for (const auto& [id, panel] : picture.panels) {
        for (const Bar& bar : panel.bars) EXPECT_FALSE(bar.at_zero) << id;
        EXPECT_TRUE(panel.texts_of("at-zero-label").empty()) << id;
    }
}

// The pictures of real runs: the example data sets, the 1000 rows of the
// fixture, three rows of few trials (where most t estimates are at 0 or run
// off), and estimates far beyond their reference samples.
std::string file_text(const std::string& relative) {
    std::ifstream in(std::string(RAFFLE_SOURCE_DIR) + "/" + relative);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct RealRun {
    TailTests tests;
    ReferenceSamples samples;
};

RealRun real_run(const std::string& data_text, int replicates, bool free_r_test = false) {
    SamplingPlan plan;
    plan.replicates = replicates;
    plan.threads = 2;
    const AnalysisJob job =
        analysis_job(RunSeed{7}, plan, std::nullopt, TestOptions{free_r_test}, testing::data_set(data_text));
    const LikelihoodModel model(job.data);
    std::optional<DataSetAnalysis> found = analyse_data_set(job, model, [](int) {});
    return {found->tests, std::move(found->samples)};
}

TEST(ReferencePlot, NoTextMeetsAnotherABarOrALineOnRealRuns) {
    struct Case {
        const char* name;
        std::string data;
        int replicates;
        bool free_r_test;
    };
    const Case cases[] = {
        {"fair raffle", file_text("tests/golden/fair_raffle/raffledata.txt"), 100000, false},
        {"weighted raffle", file_text("tests/golden/weighted_raffle/raffledata.txt"), 20000, true},
        {"zero exponent", file_text("tests/golden/zero_exponent/raffledata.txt"), 20000, false},
        {"1000 rows", file_text("tests/fixtures/fair_1000_by_1000/raffledata.txt"), 2000, false},
        {"three rows of few trials", "1 1 3\n1 1 2 0\n2 1 1 2\n1 2 0 3\n", 20000, false},
        {"t far beyond", "1 1 4\n2 1 30 2\n1 2 2 30\n3 1 25 1\n1 3 1 25\n", 20000, false},
        {"nulls far from the estimates", "40 6 5\n1 1 11 9\n2 1 17 7\n1 2.5 6 16\n3 1.5 14 8\n0.5 2 4 15\n", 20000,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.empty());
        const RealRun run = real_run(c.data, c.replicates, c.free_r_test);
        const Picture picture = parse_svg(reference_plot_svg(run.tests, run.samples));
        ASSERT_TRUE(picture.well_formed);
        EXPECT_EQ(collisions(picture), std::vector<std::string>{});
        // Every panel shows its estimate and its null, with their labels.
        for (const auto& [id, panel] : picture.panels) {
            EXPECT_EQ(panel.of("observed").size(), 1u) << id;
            EXPECT_EQ(panel.of("null").size(), 1u) << id;
            EXPECT_EQ(panel.texts_of("observed-label").size(), 1u) << id;
            EXPECT_EQ(panel.texts_of("null-label").size(), 1u) << id;
        }
    }
}

// Layouts that crowd the texts: an estimate at 0 beside a null just above
// it, an estimate on its null, long numbers in the titles, long tick
// labels, counts of hundreds of thousands in a bin, a null beyond the
// sample, every t at 0, an estimate that is not a number.
TEST(ReferencePlot, NoTextMeetsAnotherABarOrALineInCrowdedLayouts) {
    std::vector<double> crowded(1200000, 1.0);
    for (int i = 0; i < 3000; ++i) crowded[static_cast<std::size_t>(i)] = 0.5 * i / 3000.0;
    for (int i = 0; i < 3000; ++i) crowded[crowded.size() - 1 - static_cast<std::size_t>(i)] = 2.0 - 0.5 * i / 3000.0;
    std::vector<double> mostly_zero(200, 0.0);
    const std::vector<double> spread = spread_sample(0.6, 0.5);
    mostly_zero.insert(mostly_zero.end(), spread.begin(), spread.end());
    struct Samples {
        std::vector<double> r;
        std::vector<double> t;
        std::vector<double> zero_t;
    };
    struct Case {
        const char* name;
        const char* header;
        Samples samples;
        Estimates observed;
    };
    const Case cases[] = {
        {"t at 0, t0 just above",
         "1 0.05 0\n",
         {spread_sample(1.0, 0.5), mostly_zero, mostly_zero},
         {1.0, 0.0, 0, false}},
        {"estimates on their nulls",
         "1 1 0\n",
         {spread_sample(1.0, 0.5), spread_sample(1.0, 0.5), mostly_zero},
         {1.0, 1.0, 0, false}},
        {"long numbers",
         "1.234567e-05 123456.7 0\n",
         {spread_sample(1.2345e-5, 5e-9), spread_sample(123456.7, 5000.0), mostly_zero},
         {1.2346e-5, 124000.5, 0, false}},
        {"r of a spread far below 1e-3",
         "1 1 0\n",
         {spread_sample(1.0, 1.1e-5), spread_sample(1.0, 0.5), mostly_zero},
         {1.000002, 1.0, 0, false}},
        {"ticks of millions",
         "1 1234567 0\n",
         {spread_sample(1.0, 0.5), spread_sample(1234567.0, 300000.0), mostly_zero},
         {1.0, 1300000.0, 0, false}},
        {"estimate at the right end, null just left",
         "2.9 1 0\n",
         {spread_sample(1.0, 0.5), crowded, crowded},
         {3.0, 1.0, 0, false}},
        {"a null beyond the sample and the estimate",
         "5 1 0\n",
         {spread_sample(1.0, 0.5), spread_sample(1.0, 0.5), mostly_zero},
         {1.2, 1.2, 0, false}},
        {"every t at 0",
         "1 0 0\n",
         {spread_sample(1.0, 0.5), std::vector<double>(300, 0.0), std::vector<double>(300, 1e-6)},
         {1.0, 0.0, 0, false}},
        {"no finite estimate",
         "1 1 0\n",
         {spread_sample(1.0, 0.5), mostly_zero, mostly_zero},
         {std::nan(""), std::nan(""), 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn run = drawn(testing::data_set(c.header), c.samples.r, c.samples.t, c.samples.zero_t);
        const TailTests tests = tail_tests(run.job, c.observed, run.samples);
        const Picture picture = parse_svg(reference_plot_svg(tests, run.samples));
        ASSERT_TRUE(picture.well_formed);
        EXPECT_EQ(collisions(picture), std::vector<std::string>{});
        for (const auto& [id, panel] : picture.panels) EXPECT_EQ(panel.of("null").size(), 1u) << id;
    }
}

}  // namespace
}  // namespace raffle
