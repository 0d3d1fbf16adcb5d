/*
 * Draws histograms of simulated estimates as one SVG string, a panel per tested null, laid side by
 * side. reference_plot_svg pairs each sample with its estimate, null value and test result, then
 * has draw_panel append that panel's markup to a shared text buffer at its own horizontal offset.
 * Within a panel the order is fixed: the finite values set the axis, the axis sets the bin width,
 * the bins set the vertical scale, and only then are shapes placed. SVG paints elements in
 * document order, so grid, bars, axes and marker lines must keep their sequence.
 */
#include "report/reference_plot.h"
#include "text/number_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "inference/sample_quantiles.h"
#include "report/axis_ticks.h"

namespace raffle {

namespace {

// Lengths are in SVG user units. The margins leave a plot area of 400 - 64 - 18 = 318 by 450 - 74
// - 62 = 314. The top margin has to hold the title, the p-value and the label of the observed
// estimate, with baselines at 22, 42 and 64.
constexpr double PANEL_WIDTH = 400.0;
constexpr double HEIGHT = 450.0;
constexpr double LEFT = 64.0;
constexpr double RIGHT = 18.0;
constexpr double TOP = 74.0;
constexpr double BOTTOM = 62.0;
constexpr double PLOT_WIDTH = PANEL_WIDTH - LEFT - RIGHT;
constexpr double PLOT_HEIGHT = HEIGHT - TOP - BOTTOM;
constexpr int TICK_TARGET = 5;

// The share of each end of the sample left off the axis.
constexpr double AXIS_TRIM = 0.001;

std::string number(double value) { return fixed_text(value, 2, 0); }

std::string short_value(double value) { return general_text(value, 4); }

std::string fixed_four(double value) { return fixed_text(value, 4, 0); }

// The sample is held by reference, so a panel must not outlive the ReferenceSamples it was built
// from.
struct Panel {
    const char* id;
    std::string title;
    const char* parameter;
    const std::vector<double>& sample;
    double estimate;
    double null_value;
    TailTest test;
    int replicates;
};

// Bins are numbered relative to the estimate, not the axis: with first_offset -2, bins 0 and 1 lie
// below the estimate and bin 2 begins at it.
struct Histogram {
    double width = 1.0;   // of a bin
    int first_offset = 0;  // bin i spans estimate + (first_offset + i) * width and one width more
    std::vector<long long> counts;
    long long beyond_axis = 0;
};

// Bins of the given width with one edge at the estimate, covering [minimum, maximum].
Histogram histogram(const std::vector<double>& values, double estimate, Tail tail, double minimum, double maximum,
                    double width) {
    Histogram h;
    h.width = width;
    // Rounding outwards makes whole bins cover the range: with estimate 1, width 0.5 and range 0
    // to 2, first is -2 and last is 2, which gives four bins.
    const auto first = static_cast<int>(std::floor((minimum - estimate) / h.width));
    const auto last = static_cast<int>(std::ceil((maximum - estimate) / h.width));
    h.first_offset = first;
    // At least one bin is kept, since draw_panel dereferences the largest count.
    h.counts.assign(static_cast<std::size_t>(std::max(1, last - first)), 0);
    for (const double value : values) {
        const double position = (value - estimate) / h.width;
        // A value on an edge goes to the tail's side: one equal to the estimate has position 0,
        // which gives index 0 for an upper tail and -1 for a lower one. draw_panel shades by the
        // same sign.
        const double index = tail == Tail::upper ? std::floor(position) : std::ceil(position) - 1.0;
        const double bin = index - first;
        // The bin is checked as a double, before its conversion to an index, so a position past
        // the first or last bin is counted apart and cannot index outside counts.
        if (value < minimum || value > maximum || bin < 0.0 || bin >= static_cast<double>(h.counts.size())) {
            ++h.beyond_axis;
            continue;
        }
        ++h.counts[static_cast<std::size_t>(bin)];
    }
    return h;
}

class SvgText {
public:
    void add(const std::string& element) { text_ += element + "\n"; }
    // The reference is not const so that the finished document can be moved out of the buffer.
    std::string& text() { return text_; }

private:
    std::string text_;
};

// Content is inserted without escaping, so callers must pass text free of markup characters. A
// non-empty extra must begin with a space, as it directly follows the last attribute.
std::string text_element(const char* css_class, double x, double y, const char* anchor, const std::string& content,
                         const std::string& extra = "") {
    return "<text class=\"" + std::string(css_class) + "\" x=\"" + number(x) + "\" y=\"" + number(y) +
           "\" text-anchor=\"" + anchor + "\"" + extra + ">" + content + "</text>";
}

std::string line_element(const char* css_class, double x1, double y1, double x2, double y2) {
    return "<line class=\"" + std::string(css_class) + "\" x1=\"" + number(x1) + "\" y1=\"" + number(y1) +
           "\" x2=\"" + number(x2) + "\" y2=\"" + number(y2) + "\"/>";
}

void draw_panel(SvgText& svg, const Panel& panel, double offset) {
    std::vector<double> values;
    values.reserve(panel.sample.size());
    // Non-finite estimates enter neither the bins nor the note on replicates beyond the axis,
    // while the p-value line still shows the test's own count and the full number of replicates.
    for (const double value : panel.sample)
        if (std::isfinite(value)) values.push_back(value);
    // The check on values.front() below relies on the smallest value coming first.
    std::sort(values.begin(), values.end());

    const bool estimate_shown = std::isfinite(panel.estimate);
    double low = values.empty() ? 0.0 : sample_quantile(values, AXIS_TRIM);
    double high = values.empty() ? 1.0 : sample_quantile(values, 1.0 - AXIS_TRIM);
    // The trimmed quantiles may exclude the estimate, so the range is stretched to hold it.
    if (estimate_shown) {
        low = std::min(low, panel.estimate);
        high = std::max(high, panel.estimate);
    }
    const double spread = high - low;
    // A range with practically no width is opened by hand, since sx divides by the axis length: if
    // the values and the estimate are all 2, half is 0.2 and the range becomes 1.8 to 2.2.
    // Otherwise 4% of the spread is added at each end.
    if (!(spread > 1e-9 * std::max(1.0, std::fabs(low)))) {
        const double half = std::max(0.1 * std::fabs(low), 1e-3);
        low -= half;
        high += half;
    } else {
        low -= 0.04 * spread;
        high += 0.04 * spread;
    }
    // Estimates are absolute values: an axis of such a sample starts at 0 at the lowest.
    if (!values.empty() && values.front() >= 0.0 && (!estimate_shown || panel.estimate >= 0.0)) low = std::max(low, 0.0);
    const AxisTicks x_ticks = axis_ticks(low, high, TICK_TARGET);
    // On an axis from 0, a whole number of bins between 0 and the estimate, so
    // that a pile of estimates at 0 fills a bin of its own.
    double bin_width = (x_ticks.maximum - x_ticks.minimum) / PLOT_BINS;
    // With an axis from 0 to 2 and 40 bins the plain width is 0.05; an estimate of 0.83 is 16.6
    // bins up, rounded to 17, so the width becomes 0.83 / 17, about 0.0488. Requiring at least one
    // bin below the estimate also avoids a division by zero.
    const double bins_below = estimate_shown ? std::round(panel.estimate / bin_width) : 0.0;
    if (x_ticks.minimum == 0.0 && bins_below >= 1.0) bin_width = panel.estimate / bins_below;
    const Histogram bins = histogram(values, estimate_shown ? panel.estimate : x_ticks.minimum, panel.test.tail,
                                     x_ticks.minimum, x_ticks.maximum, bin_width);
    // The floor of 1 keeps the vertical scale from having no height when every bin is empty, as sy
    // divides by its maximum.
    const long long tallest = std::max<long long>(1, *std::max_element(bins.counts.begin(), bins.counts.end()));
    const AxisTicks y_ticks = axis_ticks(0.0, static_cast<double>(tallest), TICK_TARGET, 1.0);

    const double left = offset + LEFT;
    const double bottom = TOP + PLOT_HEIGHT;
    const auto sx = [&](double v) {
        return left + (v - x_ticks.minimum) / (x_ticks.maximum - x_ticks.minimum) * PLOT_WIDTH;
    };
    // SVG's y grows downwards, so a count of 0 maps to bottom and the highest tick to TOP.
    const auto sy = [&](double count) { return bottom - count / y_ticks.maximum * PLOT_HEIGHT; };

    svg.add("<g class=\"panel\" id=\"" + std::string(panel.id) + "\">");
    svg.add(text_element("title", offset + PANEL_WIDTH / 2.0, 22.0, "middle", panel.title));
    const std::string tail_name = panel.test.tail == Tail::upper ? "upper" : "lower";
    svg.add(text_element("p-value", offset + PANEL_WIDTH / 2.0, 42.0, "middle",
                         "p = " + fixed_four(panel.test.p) + " (" + tail_name + " tail: " +
                             std::to_string(panel.test.count) + " of " + std::to_string(panel.replicates) + ")"));

    // Grid and axes.
    for (int i = 0; i < y_ticks.count; ++i) {
        const double count = y_ticks.minimum + i * y_ticks.step;
        const double y = sy(count);
        svg.add(line_element("grid", left, y, left + PLOT_WIDTH, y));
        svg.add(line_element("tick", left - 5.0, y, left, y));
        svg.add(text_element("tick-label", left - 8.0, y + 4.0, "end", tick_label(count, y_ticks.step)));
    }
    for (int i = 0; i < x_ticks.count; ++i) {
        const double value = x_ticks.minimum + i * x_ticks.step;
        const double x = sx(value);
        svg.add(line_element("tick", x, bottom, x, bottom + 5.0));
        svg.add(text_element("tick-label", x, bottom + 19.0, "middle", tick_label(value, x_ticks.step)));
    }

    // Bars, the tail's shaded.
    const double origin = estimate_shown ? panel.estimate : x_ticks.minimum;
    for (std::size_t i = 0; i < bins.counts.size(); ++i) {
        if (bins.counts[i] == 0) continue;
        const double offset_index = static_cast<double>(bins.first_offset) + static_cast<double>(i);
        // Bins are laid out from the estimate, so the outermost can stick out past the axis. They
        // are cut to it, and one left with no width is skipped.
        const double from = std::max(x_ticks.minimum, origin + offset_index * bins.width);
        const double to = std::min(x_ticks.maximum, origin + (offset_index + 1.0) * bins.width);
        if (!(to > from)) continue;
        const bool in_tail = estimate_shown && (panel.test.tail == Tail::upper ? offset_index >= 0.0 : offset_index < 0.0);
        const double top = sy(static_cast<double>(bins.counts[i]));
        svg.add(std::string("<rect class=\"") + (in_tail ? "bar tail" : "bar") + "\" x=\"" + number(sx(from)) +
                "\" y=\"" + number(top) + "\" width=\"" + number(sx(to) - sx(from)) + "\" height=\"" +
                number(bottom - top) + "\" data-count=\"" + std::to_string(bins.counts[i]) + "\"/>");
    }
    svg.add(line_element("axis", left, bottom, left + PLOT_WIDTH, bottom));
    svg.add(line_element("axis", left, TOP, left, bottom));

    // The axis is not stretched for the null value, so a null outside it gets no line.
    if (std::isfinite(panel.null_value) && panel.null_value >= x_ticks.minimum && panel.null_value <= x_ticks.maximum) {
        const double x = sx(panel.null_value);
        // The label goes on the side away from the observed line.
        const bool label_left = estimate_shown && panel.estimate >= panel.null_value && x > left + 0.2 * PLOT_WIDTH;
        svg.add(line_element("null", x, TOP, x, bottom));
        // Within the leftmost fifth of the plot the label stays on the right of its line, where it
        // has room.
        svg.add(text_element("null-label", label_left ? x - 4.0 : x + 4.0, TOP + 12.0, label_left ? "end" : "start",
                             "null " + short_value(panel.null_value)));
    }
    if (estimate_shown) {
        const double x = sx(panel.estimate);
        // Near either side the label grows inwards from the line, so that it does not run into the
        // next panel or off the picture.
        const char* anchor = x < left + 0.25 * PLOT_WIDTH ? "start" : x > left + 0.75 * PLOT_WIDTH ? "end" : "middle";
        svg.add(line_element("observed", x, TOP - 6.0, x, bottom));
        svg.add(text_element("observed-label", x, TOP - 10.0, anchor,
                             "observed " + std::string(panel.parameter) + " = " + short_value(panel.estimate)));
    } else {
        svg.add(text_element("observed-label", offset + PANEL_WIDTH / 2.0, TOP - 10.0, "middle",
                             "the observed estimate is not a finite number"));
    }

    svg.add(text_element("axis-label", left + PLOT_WIDTH / 2.0, HEIGHT - 22.0, "middle",
                         std::string("estimate of ") + panel.parameter));
    const double label_x = offset + 16.0;
    const double label_y = TOP + PLOT_HEIGHT / 2.0;
    // The rotation is about the label's own anchor point, so x and y still give its position.
    svg.add(text_element("axis-label", label_x, label_y, "middle", "replicates per bin",
                         " transform=\"rotate(-90 " + number(label_x) + " " + number(label_y) + ")\""));
    if (bins.beyond_axis > 0) {
        svg.add(text_element("note", left + PLOT_WIDTH, HEIGHT - 6.0, "end",
                             std::to_string(bins.beyond_axis) + " replicates beyond the axis"));
    }
    svg.add("</g>");
}

}  // namespace

std::string reference_plot_svg(const DataSet& data, const TailTests& tests, const ReferenceSamples& samples) {
    const double r0 = data.r0;
    const double t0 = data.t0;
    const std::string null_text = "(r0, t0) = (" + short_value(r0) + ", " + short_value(t0) + ")";
    const std::string zero_text = "(r0, 0) = (" + short_value(r0) + ", 0)";
    std::vector<Panel> panels = {
        {"r-under-null", "r under the null " + null_text, "r", samples.inputted_r_samples, tests.observed.r, r0,
         tests.r_test, tests.replicates},
        {"t-under-null", "t under the null " + null_text, "t", samples.inputted_t_samples, tests.observed.t, t0,
         tests.t_test, tests.replicates},
        {"t-under-zero-null", "t under the null " + zero_text, "t", samples.zero_t_samples, tests.observed.t, 0.0,
         tests.zero_t_test, tests.replicates},
    };
    if (tests.has_free_r_test)
        panels.push_back({"t-under-free-r-zero-null", "t under (r~, 0) = (" + short_value(tests.free_r) + ", 0)", "t",
                          samples.free_r_zero_t_samples, tests.observed.t, 0.0, tests.free_r_zero_t_test,
                          tests.replicates});

    SvgText svg;
    const double width = static_cast<double>(panels.size()) * PANEL_WIDTH;
    svg.add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    svg.add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" + number(HEIGHT) +
            "\" viewBox=\"0 0 " + number(width) + " " + number(HEIGHT) + "\">");
    // A tail bar has both the bar and tail classes; the tail rule must come after the bar rule for
    // its fill to win.
    svg.add("<style>"
            "text{font-family:'DejaVu Sans',Arial,Helvetica,sans-serif;font-size:12px;fill:#222}"
            ".title{font-size:14px;font-weight:bold}.p-value{font-size:13px}"
            ".note,.null-label{fill:#666;font-size:11px}"
            ".bar{fill:#a9b4c2;stroke:#fff;stroke-width:0.5}.tail{fill:#d9534f}"
            ".axis,.tick{stroke:#222;stroke-width:1}.grid{stroke:#e4e4e4;stroke-width:1}"
            ".observed{stroke:#111;stroke-width:2}.null{stroke:#555;stroke-width:1.2;stroke-dasharray:5 4}"
            "</style>");
    // Added before the panels, so that the white background lies behind them.
    svg.add("<rect x=\"0\" y=\"0\" width=\"" + number(width) + "\" height=\"" + number(HEIGHT) + "\" fill=\"#fff\"/>");
    for (std::size_t i = 0; i < panels.size(); ++i) draw_panel(svg, panels[i], static_cast<double>(i) * PANEL_WIDTH);
    svg.add("</svg>");
    // Returning through a reference would copy the whole document without the move; the buffer is
    // local and not used again.
    return std::move(svg.text());
}

}  // namespace raffle
