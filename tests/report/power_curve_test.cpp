// The power curve's files: the SVG picture read back as XML with expat (one
// line and one band per test through the points' powers, the level and the
// null marked), and the CSV's rows, one per alternative and test.
#include "report/power_curve.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace raffle {
namespace {

struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
};

// Every element of the document, or none when it is not well formed.
std::vector<Element> elements_of(const std::string& svg) {
    std::vector<Element> found;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &found);
    XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** attributes) {
        Element element{name, {}};
        for (int i = 0; attributes[i] != nullptr; i += 2) element.attributes[attributes[i]] = attributes[i + 1];
        static_cast<std::vector<Element>*>(data)->push_back(element);
    });
    const bool well_formed = XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    if (!well_formed) found.clear();
    return found;
}

std::vector<AlternativePower> curve(const std::vector<double>& t_powers, const std::vector<double>& r_powers) {
    std::vector<AlternativePower> points;
    points.push_back({{2.0, 2.0}, 0.05, 400, {{"t", 9, 0.0225, 0.007}}, false});  // not on the curve
    for (std::size_t i = 0; i < t_powers.size(); ++i) {
        const double t = 0.5 + 0.25 * static_cast<double>(i);
        points.push_back({{1.0, t}, 0.05, 400, {{"t", 0, t_powers[i], 0.02}, {"r", 0, r_powers[i], 0.01}}, true});
    }
    return points;
}

std::vector<std::pair<double, double>> polyline_points(const std::string& text) {
    std::vector<std::pair<double, double>> points;
    std::istringstream in(text);
    std::string pair;
    while (in >> pair) {
        const std::size_t comma = pair.find(',');
        points.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
    }
    return points;
}

TEST(PowerCurve, ThePictureDrawsEachTestsPowerThroughThePoints) {
    const std::vector<double> t_powers = {0.9, 0.4, 0.1, 0.5, 0.95};
    const std::vector<double> r_powers = {0.1, 0.1, 0.1, 0.1, 0.1};
    const std::vector<AlternativePower> points = curve(t_powers, r_powers);
    const std::vector<Element> elements = elements_of(power_curve_svg(points, 1.0));
    ASSERT_FALSE(elements.empty()) << "not well formed";
    std::map<std::string, std::vector<std::pair<double, double>>> lines;
    int bands = 0;
    for (const Element& element : elements) {
        const auto type = element.attributes.find("class");
        if (type == element.attributes.end()) continue;
        if (element.name == "polyline" && type->second.starts_with("power "))
            lines[type->second.substr(6)] = polyline_points(element.attributes.at("points"));
        bands += element.name == "polygon" && type->second.starts_with("band ");
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(bands, 2);
    // Only the curve's points, in order along t; y falls as power rises, in
    // proportion: (y0 - y) / (y0 - y1) = power for y0 at 0 and y1 at 1, found
    // from the r line, whose powers are all 0.1, and the t line's own.
    const auto& t_line = lines.at("t");
    ASSERT_EQ(t_line.size(), t_powers.size());
    for (std::size_t i = 1; i < t_line.size(); ++i) EXPECT_GT(t_line[i].first, t_line[i - 1].first);
    const double y_at_point_one = lines.at("r").front().second;
    const double per_power = (t_line[2].second - t_line[0].second) / (t_powers[2] - t_powers[0]);
    for (std::size_t i = 0; i < t_line.size(); ++i)
        EXPECT_NEAR(t_line[i].second, y_at_point_one + per_power * (t_powers[i] - 0.1), 0.02) << i;
    // The x of the points in proportion to t as well.
    const double per_t = (t_line[4].first - t_line[0].first) / 1.0;
    for (std::size_t i = 0; i < t_line.size(); ++i)
        EXPECT_NEAR(t_line[i].first, t_line[0].first + per_t * 0.25 * static_cast<double>(i), 0.02) << i;

    int level = 0;
    int null = 0;
    for (const Element& element : elements) {
        const auto type = element.attributes.find("class");
        if (element.name != "line" || type == element.attributes.end()) continue;
        if (type->second == "level") {
            ++level;
            EXPECT_NEAR(std::stod(element.attributes.at("y1")), y_at_point_one + per_power * (0.05 - 0.1), 0.02);
        }
        if (type->second == "null") {
            ++null;
            EXPECT_NEAR(std::stod(element.attributes.at("x1")), t_line[2].first, 0.02);  // t = 1
        }
    }
    EXPECT_EQ(level, 1);
    EXPECT_EQ(null, 1);
    // Fewer than two points: no curve to draw.
    EXPECT_TRUE(power_curve_svg(std::vector<AlternativePower>(points.begin(), points.begin() + 2), 1.0).empty());
}

TEST(PowerCurve, TheTableHasARowPerAlternativeAndTest) {
    const std::vector<AlternativePower> points = curve({0.25, 0.5}, {0.125, 1.0});
    std::istringstream table(power_csv(points));
    std::vector<std::string> rows;
    for (std::string row; std::getline(table, row);) rows.push_back(row);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], "r1,t1,on_curve,test,rejections,power,standard_error,alpha,replicates");
    EXPECT_EQ(rows[1], "2.0,2.0,false,t,9,0.0225,0.007,0.05,400");
    EXPECT_EQ(rows[2], "1.0,0.5,true,t,0,0.25,0.02,0.05,400");
    EXPECT_EQ(rows[5], "1.0,0.75,true,r,0,1.0,0.01,0.05,400");
    EXPECT_STREQ(curve_parameter_name(points), "t");
}

// The grid: both ends as given, evenly spaced, the other parameter at the null.
TEST(PowerCurve, TheGridRunsFromLowToHighWithTheOtherParameterAtItsNull) {
    const std::vector<Alternative> t_grid = curve_alternatives({CurveParameter::t, 0.5, 1.5, 5}, 0.75, 1.0);
    EXPECT_EQ(t_grid, (std::vector<Alternative>{{0.75, 0.5}, {0.75, 0.75}, {0.75, 1.0}, {0.75, 1.25}, {0.75, 1.5}}));
    const std::vector<Alternative> r_grid = curve_alternatives({CurveParameter::r, 0.1, 0.7, 3}, 0.75, 1.0);
    ASSERT_EQ(r_grid.size(), 3u);
    EXPECT_EQ(r_grid.front(), (Alternative{0.1, 1.0}));
    EXPECT_NEAR(r_grid[1].r, 0.4, 1e-15);
    EXPECT_EQ(r_grid.back(), (Alternative{0.7, 1.0}));
    PowerRequest request;
    request.alternatives = {{2.0, 2.0}};
    request.curve = PowerCurve{CurveParameter::t, 0.5, 1.5, 2};
    EXPECT_EQ(request.drawn(0.75, 1.0), (std::vector<Alternative>{{2.0, 2.0}, {0.75, 0.5}, {0.75, 1.5}}));
}

}  // namespace
}  // namespace raffle
