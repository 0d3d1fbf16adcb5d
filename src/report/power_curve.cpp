/*
 * Writes the power results as a CSV table of all alternatives and as an SVG picture of the curve,
 * each built up in one string. The picture and the parameter's name start from the curve's points
 * alone and decide from them whether r or t is the axis. The picture then fixes a scale that takes
 * in the points and the null, and lays down background, grid, axes and reference lines before the
 * bands and curves, since later SVG elements cover earlier ones.
 */
#include "report/power_curve.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "inference/monte_carlo_error.h"
#include "report/axis_ticks.h"
#include "text/number_text.h"

namespace raffle {

namespace {

// The JSON dump ignores the C locale and keeps a decimal point, so 2.0 stays 2.0; NaN and
// infinities come out as null.
std::string shortest(double value) { return nlohmann::json(value).dump(); }

// The pointers lead into the caller's data and keep its order, so they hold only while that data
// stays in place.
std::vector<const AlternativePower*> curve_points(std::span<const AlternativePower> power) {
    std::vector<const AlternativePower*> points;
    for (const AlternativePower& alternative : power)
        if (alternative.on_curve) points.push_back(&alternative);
    return points;
}

// Compares exactly with the first point, so points meant to share r1 must hold the identical
// double. An empty list gives false without reaching front().
bool varies_r(const std::vector<const AlternativePower*>& points) {
    for (const AlternativePower* point : points)
        if (point->alternative.r != points.front()->alternative.r) return true;
    return false;
}

constexpr double WIDTH = 640.0;
constexpr double HEIGHT = 420.0;
constexpr double LEFT = 60.0;
constexpr double RIGHT = 175.0;  // the legend's room
constexpr double TOP = 40.0;
constexpr double BOTTOM = 50.0;
constexpr const char* COLOURS[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b"};

std::string at(double value) { return fixed_text(value, 2, 0); }

}  // namespace

// Where r1 and t1 both vary, r wins, the same choice power_curve_svg makes for its axis. Without
// curve points the answer is "t".
const char* curve_parameter_name(std::span<const AlternativePower> power) {
    const std::vector<const AlternativePower*> points = curve_points(power);
    return !points.empty() && varies_r(points) ? "r" : "t";
}

std::string power_csv(std::span<const AlternativePower> power) {
    std::string text = "r1,t1,on_curve,test,rejections,power,standard_error,alpha,replicates\n";
    for (const AlternativePower& alternative : power)
        for (const TestPower& test : alternative.tests)
            text += shortest(alternative.alternative.r) + "," + shortest(alternative.alternative.t) + "," +
                    (alternative.on_curve ? "true" : "false") + "," + test.name + "," +
                    std::to_string(test.rejections) + "," + shortest(test.power) + "," + shortest(test.standard_error) +
                    "," + shortest(alternative.alpha) + "," + std::to_string(alternative.replicates) + "\n";
    return text;
}

std::string power_curve_svg(std::span<const AlternativePower> power, double null_value) {
    const std::vector<const AlternativePower*> points = curve_points(power);
    if (points.size() < 2) return {};
    const bool along_r = varies_r(points);
    const auto along = [&](const AlternativePower* point) {
        return along_r ? point->alternative.r : point->alternative.t;
    };
    // The null's value opens the range so that its dashed line falls inside the plot: a null of 1
    // with points from 1.2 to 2 gives low 1 and high 2.
    double low = std::min(null_value, along(points.front()));
    double high = std::max(null_value, along(points.front()));
    for (const AlternativePower* point : points) {
        low = std::min(low, along(point));
        high = std::max(high, along(point));
    }
    const AxisTicks x_ticks = axis_ticks(low, high, 8);
    const double plot_width = WIDTH - LEFT - RIGHT;
    const double plot_height = HEIGHT - TOP - BOTTOM;
    // The margins leave a plot 405 wide and 330 high. On ticks from 0 to 2, the value 0.5 lands at
    // 60 + 405 * 0.5 / 2 = 161.25. The tick range is the divisor, so it must not be empty.
    const auto x_of = [&](double value) {
        return LEFT + plot_width * (value - x_ticks.minimum) / (x_ticks.maximum - x_ticks.minimum);
    };
    // SVG's y grows downward, hence 1 - value: power 1 is at 40, power 0.8 at 106 and power 0 at
    // 370.
    const auto y_of = [&](double value) { return TOP + plot_height * (1.0 - value); };
    // The level line and the title take alpha and the number of data sets from the first point, so
    // they speak for the whole curve only if the points share them.
    const double alpha = points.front()->alpha;
    const char* const parameter = along_r ? "r1" : "t1";

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + at(WIDTH) + "\" height=\"" + at(HEIGHT) +
           "\" viewBox=\"0 0 " + at(WIDTH) + " " + at(HEIGHT) + "\">\n";
    svg +=
        "<style>text{font-family:'DejaVu Sans',Arial,Helvetica,sans-serif;font-size:12px;fill:#222}"
        ".title{font-size:14px;font-weight:bold}.axis,.tick{stroke:#222;stroke-width:1}"
        ".grid{stroke:#e4e4e4;stroke-width:1}.level{stroke:#555;stroke-width:1;stroke-dasharray:2 3}"
        ".null{stroke:#555;stroke-width:1.2;stroke-dasharray:5 4}.note{fill:#666;font-size:11px}</style>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + at(WIDTH) + "\" height=\"" + at(HEIGHT) + "\" fill=\"#fff\"/>\n";
    svg += "<text class=\"title\" x=\"" + at(LEFT) + "\" y=\"24\">Power against " + parameter + " at alpha " +
           general_text(alpha, 6) + ", " + std::to_string(points.front()->replicates) + " data sets a point</text>\n";
    // Grid and axes: power in tenths.
    for (int i = 0; i <= 10; ++i) {
        const double y = y_of(i / 10.0);
        svg += "<line class=\"grid\" x1=\"" + at(LEFT) + "\" y1=\"" + at(y) + "\" x2=\"" + at(LEFT + plot_width) +
               "\" y2=\"" + at(y) + "\"/>\n";
        if (i % 2 == 0)
            svg += "<text x=\"" + at(LEFT - 6) + "\" y=\"" + at(y + 4) + "\" text-anchor=\"end\">" +
                   fixed_text(i / 10.0, 1, 0) + "</text>\n";
    }
    const std::vector<std::string> labels = tick_labels(x_ticks);
    for (int i = 0; i < x_ticks.count; ++i) {
        const double x = x_of(x_ticks.minimum + i * x_ticks.step);
        svg += "<line class=\"tick\" x1=\"" + at(x) + "\" y1=\"" + at(TOP + plot_height) + "\" x2=\"" + at(x) +
               "\" y2=\"" + at(TOP + plot_height + 5) + "\"/>\n";
        svg += "<text x=\"" + at(x) + "\" y=\"" + at(TOP + plot_height + 18) + "\" text-anchor=\"middle\">" +
               labels[static_cast<std::size_t>(i)] + "</text>\n";
    }
    svg += "<line class=\"axis\" x1=\"" + at(LEFT) + "\" y1=\"" + at(TOP) + "\" x2=\"" + at(LEFT) + "\" y2=\"" +
           at(TOP + plot_height) + "\"/>\n";
    svg += "<line class=\"axis\" x1=\"" + at(LEFT) + "\" y1=\"" + at(TOP + plot_height) + "\" x2=\"" +
           at(LEFT + plot_width) + "\" y2=\"" + at(TOP + plot_height) + "\"/>\n";
    svg += "<text x=\"" + at(LEFT + plot_width / 2) + "\" y=\"" + at(HEIGHT - 12) + "\" text-anchor=\"middle\">" +
           parameter + "</text>\n";
    svg += "<text x=\"16\" y=\"" + at(TOP + plot_height / 2) + "\" text-anchor=\"middle\" transform=\"rotate(-90 16 " +
           at(TOP + plot_height / 2) + ")\">power</text>\n";
    // The level, and the null, where the power is the size.
    svg += "<line class=\"level\" x1=\"" + at(LEFT) + "\" y1=\"" + at(y_of(alpha)) + "\" x2=\"" +
           at(LEFT + plot_width) + "\" y2=\"" + at(y_of(alpha)) + "\"/>\n";
    svg += "<line class=\"null\" x1=\"" + at(x_of(null_value)) + "\" y1=\"" + at(TOP) + "\" x2=\"" +
           at(x_of(null_value)) + "\" y2=\"" + at(TOP + plot_height) + "\"/>\n";
    svg += "<text class=\"note\" x=\"" + at(x_of(null_value) + 4) + "\" y=\"" + at(TOP + 12) +
           "\">null: power = size</text>\n";

    // Tests are matched by position: each point must carry the same tests in the same order as the
    // first, since tests[k] is read without a check.
    const std::vector<TestPower>& tests = points.front()->tests;
    for (std::size_t k = 0; k < tests.size(); ++k) {
        const char* colour = COLOURS[k % std::size(COLOURS)];
        // The band is one closed outline, the upper edge in the points' order and the lower edge
        // backwards; with both edges forwards the polygon would cross itself. Points are joined as
        // they come, not sorted.
        std::string band_upper, band_lower, line;
        for (const AlternativePower* point : points) {
            const TestPower& test = point->tests[k];
            const double margin = NORMAL_QUANTILE_975 * test.standard_error;
            // Power 0.95 with standard error 0.03 has a margin of about 0.059: the upper edge is
            // cut from 1.009 to 1, the lower is 0.891. The margin is not negative, so each edge
            // needs one bound only.
            band_upper += at(x_of(along(point))) + "," + at(y_of(std::min(1.0, test.power + margin))) + " ";
            line += at(x_of(along(point))) + "," + at(y_of(test.power)) + " ";
        }
        for (auto point = points.rbegin(); point != points.rend(); ++point) {
            const TestPower& test = (*point)->tests[k];
            const double margin = NORMAL_QUANTILE_975 * test.standard_error;
            band_lower += at(x_of(along(*point))) + "," + at(y_of(std::max(0.0, test.power - margin))) + " ";
        }
        // The last space of band_upper stays, as it parts the two edges in the polygon's list.
        // With two points or more, neither string is empty here.
        band_lower.pop_back();
        line.pop_back();
        svg += "<polygon class=\"band " + tests[k].name + "\" points=\"" + band_upper + band_lower + "\" fill=\"" +
               colour + "\" fill-opacity=\"0.18\" stroke=\"none\"/>\n";
        svg += "<polyline class=\"power " + tests[k].name + "\" points=\"" + line + "\" fill=\"none\" stroke=\"" +
               colour + "\" stroke-width=\"2\"/>\n";
        // Legend rows are 16 apart: the third test, k = 2, is at 40 + 32 + 8 = 80. The note below
        // the legend counts on the same spacing.
        const double legend_y = TOP + 16.0 * static_cast<double>(k) + 8.0;
        svg += "<line x1=\"" + at(WIDTH - RIGHT + 16) + "\" y1=\"" + at(legend_y) + "\" x2=\"" +
               at(WIDTH - RIGHT + 40) + "\" y2=\"" + at(legend_y) + "\" stroke=\"" + colour +
               "\" stroke-width=\"2\"/>\n";
        svg +=
            "<text x=\"" + at(WIDTH - RIGHT + 46) + "\" y=\"" + at(legend_y + 4) + "\">" + tests[k].name + "</text>\n";
    }
    svg += "<text class=\"note\" x=\"" + at(WIDTH - RIGHT + 16) + "\" y=\"" +
           at(TOP + 16.0 * static_cast<double>(tests.size()) + 16.0) + "\">bands: 95% Monte Carlo</text>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace raffle
