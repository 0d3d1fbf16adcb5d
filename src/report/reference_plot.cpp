#include "report/reference_plot.h"
#include "text/number_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "inference/sample_quantiles.h"
#include "report/axis_ticks.h"
#include "report/hypothesis_words.h"

namespace raffle {

bool boxes_overlap(const PlotBox& a, const PlotBox& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

double text_width(std::string_view text, double font_size, bool bold) {
    double em = 0.0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool wide = (byte >= 'A' && byte <= 'Z') || byte >= 0x80 ||
                          std::string_view("mw@%~^<>=+#&").find(c) != std::string_view::npos;
        em += wide ? (bold ? 1.11 : 1.0) : (bold ? 0.72 : 0.64);
    }
    return em * font_size;
}

PlotBox text_box(std::string_view text, double x, double y, TextAnchor anchor, double font_size, bool bold,
                 bool turned) {
    const double width = text_width(text, font_size, bold);
    const double start = anchor == TextAnchor::start ? 0.0 : anchor == TextAnchor::middle ? -width / 2.0 : -width;
    const double ascent = TEXT_ASCENT * font_size;
    const double descent = TEXT_DESCENT * font_size;
    // Turned anticlockwise, the text runs upwards and its top faces left.
    if (turned) return {x - ascent, y - start - width, x + descent, y - start};
    return {x + start, y - ascent, x + start + width, y + descent};
}

namespace {

// The panel's frame. The plot area runs from TOP to HEIGHT - BOTTOM; above it
// the title, the p-value and two rows for the labels of the lines; below it
// the tick labels, the axis's title and the note. Panels are PANEL_WIDTH wide,
// or wider where their title or p-value needs it.
constexpr double PANEL_WIDTH = 400.0;
constexpr double HEIGHT = 470.0;
constexpr double TOP = 86.0;
constexpr double BOTTOM = 62.0;
constexpr double PLOT_HEIGHT = HEIGHT - TOP - BOTTOM;
constexpr double TITLE_BASELINE = 20.0;
constexpr double P_VALUE_BASELINE = 40.0;
constexpr double UPPER_ROW_BASELINE = 58.0;
constexpr double LOWER_ROW_BASELINE = 74.0;  // the row just above the plot
constexpr double TICK_LABEL_DROP = 19.0;     // of the horizontal tick labels' baseline below the axis
constexpr double AXIS_TITLE_RISE = 24.0;     // of the horizontal axis's title above the picture's foot
constexpr double NOTE_RISE = 6.0;
constexpr double EDGE = 4.0;         // kept free at a panel's sides
constexpr double MIN_RIGHT = 18.0;   // from the plot to the panel's right side
constexpr double TICK_GAP = 8.0;     // from the vertical axis to its tick labels
constexpr double TITLE_GAP = 8.0;    // from those to the axis's title
constexpr double LABEL_SPACE = 6.0;  // the least space between neighbouring tick labels
constexpr double LINE_GAP = 4.0;     // from a line to its label
constexpr int TICK_TARGET = 5;

// The bar at 0: a strip of its own at the plot's left, wide enough for its
// count, then a gap before the histogram.
constexpr double MIN_STRIP = 30.0;
constexpr double STRIP_PADDING = 4.0;  // each side of the bar within the strip
constexpr double MIN_STRIP_GAP = 10.0;

constexpr double TEXT_SIZE = 12.0;
constexpr double TITLE_SIZE = 14.0;
constexpr double P_VALUE_SIZE = 13.0;
constexpr double SMALL_SIZE = 11.0;  // the note, the null's label and the count at 0

// The share of each end of the sample left off the axis.
constexpr double AXIS_TRIM = 0.001;

std::string number(double value) { return fixed_text(value, 2, 0); }

std::string short_value(double value) { return general_text(value, 4); }

std::string fixed_four(double value) { return fixed_text(value, 4, 0); }

const char* anchor_name(TextAnchor anchor) {
    return anchor == TextAnchor::start ? "start" : anchor == TextAnchor::middle ? "middle" : "end";
}

struct Panel {
    std::string id;
    std::string title;
    const char* parameter;
    const std::vector<double>& sample;
    double estimate;
    double null_value;
    TailTest test;
    int replicates;
    bool bar_at_zero;  // a panel of t: its replicates at 0 apart
};

std::string p_value_text(const Panel& panel) {
    const std::string tail_name = panel.test.tail == Tail::upper ? "upper" : "lower";
    return "p = " + fixed_four(panel.test.p) + " (" + tail_name + " tail: " + std::to_string(panel.test.count) +
           " of " + std::to_string(panel.replicates) + ")";
}

double panel_width(const Panel& panel) {
    return std::max({PANEL_WIDTH, text_width(panel.title, TITLE_SIZE, true) + 4.0 * EDGE,
                     text_width(p_value_text(panel), P_VALUE_SIZE, false) + 4.0 * EDGE});
}

struct Histogram {
    double width = 1.0;    // of a bin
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

// The replicates at 0 of a panel of t, split at the observed estimate when
// it is among them.
struct AtZero {
    long long count = 0;
    long long in_tail = 0;
};

class SvgText {
public:
    void add(const std::string& element) { text_ += element + "\n"; }
    // The reference is not const so that the finished document can be moved out of the buffer.
    std::string& text() { return text_; }

private:
    std::string text_;
};

std::string text_element(const char* css_class, double x, double y, TextAnchor anchor, const std::string& content,
                         const std::string& extra = "") {
    return "<text class=\"" + std::string(css_class) + "\" x=\"" + number(x) + "\" y=\"" + number(y) +
           "\" text-anchor=\"" + anchor_name(anchor) + "\"" + extra + ">" + content + "</text>";
}

std::string line_element(const char* css_class, double x1, double y1, double x2, double y2) {
    return "<line class=\"" + std::string(css_class) + "\" x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" +
           number(x2) + "\" y2=\"" + number(y2) + "\"/>";
}

std::string bar_element(bool in_tail, bool at_zero, double x, double top, double width, double bottom,
                        long long count) {
    return std::string("<rect class=\"") + (in_tail ? "bar tail" : "bar") + (at_zero ? " at-zero" : "") + "\" x=\"" +
           number(x) + "\" y=\"" + number(top) + "\" width=\"" + number(width) + "\" height=\"" + number(bottom - top) +
           "\" data-count=\"" + std::to_string(count) + "\"/>";
}

// Everything of a panel's horizontal layout that depends on its ticks.
struct Layout {
    AxisTicks x_ticks;
    AxisTicks y_ticks;
    Histogram bins;
    double left = 0.0;         // the vertical axis
    double strip_right = 0.0;  // the strip of the bar at 0 (left .. strip_right), when there is one
    double plot_left = 0.0;    // the histogram's axis
    double right = 0.0;
};

// The layout for a horizontal axis with about `target` intervals.
Layout lay_out(const Panel& panel, const std::vector<double>& values, const AtZero& at_zero, double low, double high,
               int target, double offset, double width) {
    const bool estimate_shown = std::isfinite(panel.estimate);
    Layout layout;
    layout.x_ticks = axis_ticks(low, high, target);
    const AxisTicks& x_ticks = layout.x_ticks;
    // On an axis from 0, a whole number of bins between 0 and the estimate.
    double bin_width = (x_ticks.maximum - x_ticks.minimum) / PLOT_BINS;
    const double bins_below = estimate_shown ? std::round(panel.estimate / bin_width) : 0.0;
    if (x_ticks.minimum == 0.0 && bins_below >= 1.0) bin_width = panel.estimate / bins_below;
    layout.bins = histogram(values, estimate_shown ? panel.estimate : x_ticks.minimum, panel.test.tail, x_ticks.minimum,
                            x_ticks.maximum, bin_width);
    long long tallest = *std::max_element(layout.bins.counts.begin(), layout.bins.counts.end());
    // (With no other bars the bar at 0 sets the scale.)
    if (tallest == 0) tallest = std::max(at_zero.count - at_zero.in_tail, at_zero.in_tail);
    layout.y_ticks = axis_ticks(0.0, static_cast<double>(std::max<long long>(1, tallest)), TICK_TARGET, 1.0);

    double widest_count = 0.0;
    for (const std::string& label : tick_labels(layout.y_ticks))
        widest_count = std::max(widest_count, text_width(label, TEXT_SIZE, false));
    layout.left = offset + EDGE + (TEXT_ASCENT + TEXT_DESCENT) * TEXT_SIZE + TITLE_GAP + widest_count + TICK_GAP;

    const std::vector<std::string> x_labels = tick_labels(x_ticks);
    const auto x_label_width = [&](int i) {
        return text_width(x_labels[static_cast<std::size_t>(i)], TEXT_SIZE, false);
    };
    layout.plot_left = layout.left;
    layout.strip_right = layout.left;
    if (at_zero.count > 0) {
        const double strip =
            std::max(MIN_STRIP, text_width(std::to_string(at_zero.count), SMALL_SIZE, false) + 2.0 * STRIP_PADDING);
        layout.strip_right = layout.left + strip;
        // Room between the tick "0" under the strip and the histogram's first tick label.
        const double labels_apart =
            strip / 2.0 + text_width("0", TEXT_SIZE, false) / 2.0 + LABEL_SPACE + x_label_width(0) / 2.0;
        layout.plot_left = layout.left + std::max(strip + MIN_STRIP_GAP, labels_apart);
    }
    layout.right = offset + width - std::max(MIN_RIGHT, x_label_width(x_ticks.count - 1) / 2.0 + EDGE);
    return layout;
}

// Whether the horizontal tick labels stand apart.
bool tick_labels_apart(const Layout& layout) {
    const std::vector<std::string> labels = tick_labels(layout.x_ticks);
    const double pixels_per_step = (layout.right - layout.plot_left) / std::max(1, layout.x_ticks.count - 1);
    for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
        const double a = text_width(labels[i], TEXT_SIZE, false);
        const double b = text_width(labels[i + 1], TEXT_SIZE, false);
        if ((a + b) / 2.0 + LABEL_SPACE > pixels_per_step) return false;
    }
    return true;
}

// A label above the plot at the top of its vertical line.
struct LineLabel {
    const char* css_class;
    std::string text;
    double font_size;
    double line_x;
};

struct LabelPlace {
    double x = 0.0;
    double y = 0.0;
    TextAnchor anchor = TextAnchor::middle;
    PlotBox box;
    double line_top = 0.0;  // where the label's line starts
};

// The places to try, best first: beside the line on the side `away`, then
// above it, then on the other side; in the lower row, then the upper.
std::vector<LabelPlace> label_places(const LineLabel& label, TextAnchor away) {
    const TextAnchor toward = away == TextAnchor::start ? TextAnchor::end : TextAnchor::start;
    std::vector<LabelPlace> places;
    for (const double row : {LOWER_ROW_BASELINE, UPPER_ROW_BASELINE}) {
        for (const TextAnchor anchor : {away, TextAnchor::middle, toward}) {
            LabelPlace place;
            place.anchor = anchor;
            place.y = row;
            place.x = anchor == TextAnchor::start ? label.line_x + LINE_GAP
                      : anchor == TextAnchor::end ? label.line_x - LINE_GAP
                                                  : label.line_x;
            place.box = text_box(label.text, place.x, place.y, anchor, label.font_size, false);
            // A line beside its label rises to the label's top; under it, it stops short of it.
            place.line_top = anchor == TextAnchor::middle ? place.box.bottom + 2.0 : place.box.top;
            places.push_back(place);
        }
    }
    return places;
}

// Whether a vertical line from `top` down through the plot meets the box.
bool line_meets(double x, double top, const PlotBox& box) {
    return x > box.left - 2.0 && x < box.right + 2.0 && top < box.bottom;
}

PlotBox padded(const PlotBox& box, double pad) {
    return {box.left - pad, box.top - pad, box.right + pad, box.bottom + pad};
}

bool place_fits(const LabelPlace& place, const LineLabel& label, const std::vector<PlotBox>& taken, double offset,
                double width) {
    if (place.box.left < offset + EDGE || place.box.right > offset + width - EDGE) return false;
    for (const PlotBox& box : taken)
        if (boxes_overlap(padded(place.box, 2.0), box) || line_meets(label.line_x, place.line_top, box)) return false;
    return true;
}

bool places_agree(const LabelPlace& a, const LineLabel& a_label, const LabelPlace& b, const LineLabel& b_label) {
    return !boxes_overlap(padded(a.box, 2.0), b.box) && !line_meets(a_label.line_x, a.line_top, b.box) &&
           !line_meets(b_label.line_x, b.line_top, a.box);
}

// Places for the labels (one or two), the first pair of their choices that
// agree; should none, their first choices.
std::vector<LabelPlace> place_labels(const std::vector<LineLabel>& labels, const std::vector<TextAnchor>& away,
                                     const std::vector<PlotBox>& taken, double offset, double width) {
    std::vector<std::vector<LabelPlace>> choices;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        std::vector<LabelPlace> fitting;
        for (const LabelPlace& place : label_places(labels[i], away[i]))
            if (place_fits(place, labels[i], taken, offset, width)) fitting.push_back(place);
        if (fitting.empty()) fitting.push_back(label_places(labels[i], away[i]).front());
        choices.push_back(fitting);
    }
    if (labels.size() == 1) return {choices[0].front()};
    for (const LabelPlace& first : choices[0])
        for (const LabelPlace& second : choices[1])
            if (places_agree(first, labels[0], second, labels[1])) return {first, second};
    return {choices[0].front(), choices[1].front()};
}

void draw_panel(SvgText& svg, const Panel& panel, double offset, double width) {
    const bool estimate_shown = std::isfinite(panel.estimate);
    std::vector<double> values;
    values.reserve(panel.sample.size());
    AtZero at_zero;
    for (const double value : panel.sample) {
        if (!std::isfinite(value)) continue;
        if (panel.bar_at_zero && std::fabs(value) <= PLOT_AT_ZERO_LIMIT) {
            ++at_zero.count;
            if (estimate_shown && (panel.test.tail == Tail::upper ? value >= panel.estimate : value <= panel.estimate))
                ++at_zero.in_tail;
            continue;
        }
        values.push_back(value);
    }
    std::sort(values.begin(), values.end());

    // The axis: the sample's middle, the estimate and the null.
    std::vector<double> covered;
    if (!values.empty()) {
        covered.push_back(sample_quantile(values, AXIS_TRIM));
        covered.push_back(sample_quantile(values, 1.0 - AXIS_TRIM));
    }
    if (estimate_shown) covered.push_back(panel.estimate);
    if (std::isfinite(panel.null_value)) covered.push_back(panel.null_value);
    if (covered.empty()) covered = {0.0, 1.0};
    double low = *std::min_element(covered.begin(), covered.end());
    double high = *std::max_element(covered.begin(), covered.end());
    const double spread = high - low;
    if (!(spread > 1e-9 * std::max(1.0, std::fabs(low)))) {
        const double half = std::max(0.1 * std::fabs(low), 1e-3);
        low -= half;
        high += half;
    } else {
        low -= 0.04 * spread;
        high += 0.04 * spread;
    }
    // Estimates are absolute values: an axis of such a sample starts at 0 at the lowest.
    const bool all_signless = (values.empty() || values.front() >= 0.0) && (!estimate_shown || panel.estimate >= 0.0) &&
                              !(panel.null_value < 0.0);
    if (all_signless) low = std::max(low, 0.0);

    // As many ticks as their labels leave room for.
    Layout layout;
    for (int target = TICK_TARGET; target >= 1; --target) {
        layout = lay_out(panel, values, at_zero, low, high, target, offset, width);
        if (tick_labels_apart(layout)) break;
    }
    const AxisTicks& x_ticks = layout.x_ticks;
    const AxisTicks& y_ticks = layout.y_ticks;
    const Histogram& bins = layout.bins;
    const double left = layout.left;
    const double right = layout.right;
    const double bottom = TOP + PLOT_HEIGHT;
    const auto sx = [&](double v) {
        return layout.plot_left +
               (v - x_ticks.minimum) / (x_ticks.maximum - x_ticks.minimum) * (right - layout.plot_left);
    };
    const auto sy = [&](double count) { return bottom - count / y_ticks.maximum * PLOT_HEIGHT; };

    svg.add("<g class=\"panel\" id=\"" + std::string(panel.id) + "\">");
    svg.add(text_element("title", offset + width / 2.0, TITLE_BASELINE, TextAnchor::middle, panel.title));
    svg.add(text_element("p-value", offset + width / 2.0, P_VALUE_BASELINE, TextAnchor::middle, p_value_text(panel)));

    // Grid and axes.
    const std::vector<std::string> y_labels = tick_labels(y_ticks);
    const std::vector<std::string> x_labels = tick_labels(x_ticks);
    for (int i = 0; i < y_ticks.count; ++i) {
        const double count = y_ticks.minimum + i * y_ticks.step;
        const double y = sy(count);
        svg.add(line_element("grid", left, y, right, y));
        svg.add(line_element("tick", left - 5.0, y, left, y));
        svg.add(text_element("tick-label", left - TICK_GAP, y + 4.0, TextAnchor::end,
                             y_labels[static_cast<std::size_t>(i)]));
    }
    for (int i = 0; i < x_ticks.count; ++i) {
        const double value = x_ticks.minimum + i * x_ticks.step;
        const double x = sx(value);
        svg.add(line_element("tick", x, bottom, x, bottom + 5.0));
        svg.add(text_element("tick-label", x, bottom + TICK_LABEL_DROP, TextAnchor::middle,
                             x_labels[static_cast<std::size_t>(i)]));
    }

    // Bars, the tail's shaded.
    const double origin = estimate_shown ? panel.estimate : x_ticks.minimum;
    for (std::size_t i = 0; i < bins.counts.size(); ++i) {
        if (bins.counts[i] == 0) continue;
        const double offset_index = static_cast<double>(bins.first_offset) + static_cast<double>(i);
        const double from = std::max(x_ticks.minimum, origin + offset_index * bins.width);
        const double to = std::min(x_ticks.maximum, origin + (offset_index + 1.0) * bins.width);
        if (!(to > from)) continue;
        const bool in_tail =
            estimate_shown && (panel.test.tail == Tail::upper ? offset_index >= 0.0 : offset_index < 0.0);
        svg.add(bar_element(in_tail, false, sx(from), sy(static_cast<double>(bins.counts[i])), sx(to) - sx(from),
                            bottom, bins.counts[i]));
    }

    // The bar at 0, in its strip: split where the estimate is among its
    // replicates, the tail's share on the tail's side; cut where it is taller
    // than the axis.
    std::vector<PlotBox> taken;  // texts above the plot that the labels must keep clear of
    if (at_zero.count > 0) {
        const double inner_left = left + STRIP_PADDING;
        const double inner_width = layout.strip_right - left - 2.0 * STRIP_PADDING;
        struct Part {
            long long count;
            bool in_tail;
        };
        std::vector<Part> parts;
        const long long outside = at_zero.count - at_zero.in_tail;
        const bool tail_left = panel.test.tail == Tail::lower;
        if (tail_left && at_zero.in_tail > 0) parts.push_back({at_zero.in_tail, true});
        if (outside > 0) parts.push_back({outside, false});
        if (!tail_left && at_zero.in_tail > 0) parts.push_back({at_zero.in_tail, true});
        const double part_width = inner_width / static_cast<double>(parts.size());
        double highest = bottom;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const double x = inner_left + static_cast<double>(i) * part_width;
            const bool cut = static_cast<double>(parts[i].count) > y_ticks.maximum;
            const double top = cut ? TOP : sy(static_cast<double>(parts[i].count));
            highest = std::min(highest, top);
            svg.add(bar_element(parts[i].in_tail, true, x, top, part_width, bottom, parts[i].count));
            if (cut) {
                for (const double y : {TOP + 14.0, TOP + 19.0})
                    svg.add(line_element("break", x, y, x + part_width, y - 5.0));
            }
        }
        const double centre = (left + layout.strip_right) / 2.0;
        const std::string count_text = std::to_string(at_zero.count);
        const double label_y = highest - 4.0;
        svg.add(text_element("at-zero-label", centre, label_y, TextAnchor::middle, count_text));
        taken.push_back(text_box(count_text, centre, label_y, TextAnchor::middle, SMALL_SIZE, false));
        svg.add(line_element("tick", centre, bottom, centre, bottom + 5.0));
        svg.add(text_element("tick-label", centre, bottom + TICK_LABEL_DROP, TextAnchor::middle, "0"));
        svg.add(line_element("axis", left, bottom, layout.strip_right, bottom));
    }
    svg.add(line_element("axis", layout.plot_left, bottom, right, bottom));
    svg.add(line_element("axis", left, TOP, left, bottom));

    // The lines of the null and the estimate, with their labels above the plot.
    const bool null_shown =
        std::isfinite(panel.null_value) && panel.null_value >= x_ticks.minimum && panel.null_value <= x_ticks.maximum;
    const double null_x = null_shown ? sx(panel.null_value) : 0.0;
    const double observed_x = estimate_shown ? sx(panel.estimate) : 0.0;
    std::vector<LineLabel> labels;
    std::vector<TextAnchor> away;
    if (estimate_shown) {
        labels.push_back({"observed-label",
                          "observed " + std::string(panel.parameter) + " = " + short_value(panel.estimate), TEXT_SIZE,
                          observed_x});
        away.push_back(null_shown && null_x > observed_x ? TextAnchor::end : TextAnchor::start);
    } else {
        const std::string message = "the observed estimate is not a finite number";
        svg.add(text_element("observed-label", offset + width / 2.0, UPPER_ROW_BASELINE, TextAnchor::middle, message));
        taken.push_back(
            text_box(message, offset + width / 2.0, UPPER_ROW_BASELINE, TextAnchor::middle, TEXT_SIZE, false));
    }
    if (null_shown) {
        labels.push_back({"null-label", "null " + short_value(panel.null_value), SMALL_SIZE, null_x});
        away.push_back(estimate_shown && observed_x >= null_x ? TextAnchor::end : TextAnchor::start);
    }
    const std::vector<LabelPlace> places = place_labels(labels, away, taken, offset, width);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const LineLabel& label = labels[i];
        const LabelPlace& place = places[i];
        const bool is_null = std::string(label.css_class) == "null-label";
        svg.add(line_element(is_null ? "null" : "observed", label.line_x, place.line_top, label.line_x, bottom));
        svg.add(text_element(label.css_class, place.x, place.y, place.anchor, label.text));
    }

    svg.add(text_element("axis-label", (left + right) / 2.0, HEIGHT - AXIS_TITLE_RISE, TextAnchor::middle,
                         std::string("estimate of ") + panel.parameter));
    const double label_x = offset + EDGE + TEXT_ASCENT * TEXT_SIZE;
    const double label_y = TOP + PLOT_HEIGHT / 2.0;
    svg.add(text_element("axis-label", label_x, label_y, TextAnchor::middle, "replicates per bin",
                         " transform=\"rotate(-90 " + number(label_x) + " " + number(label_y) + ")\""));
    if (bins.beyond_axis > 0) {
        svg.add(text_element("note", right, HEIGHT - NOTE_RISE, TextAnchor::end,
                             std::to_string(bins.beyond_axis) + " replicates beyond the axis"));
    }
    svg.add("</g>");
}

}  // namespace

std::string reference_plot_svg(const TailTests& tests, const ReferenceSamples& samples) {
    std::vector<Panel> panels;
    for (const MonteCarloTest& test : tests.tests) {
        const HypothesisWords words = hypothesis_words(test.hypothesis_name);
        const std::string parameter = statistic_name(test.statistic);
        const bool of_t = test.statistic == Statistic::t;
        panels.push_back({parameter + "-under-" + std::string(words.plot_class),
                          parameter + " under " + std::string(words.plot_words) + " = (" + short_value(test.null.r) +
                              ", " + short_value(test.null.t) + ")",
                          statistic_name(test.statistic), samples.of(test.hypothesis, test.statistic), test.estimate,
                          of_t ? test.null.t : test.null.r, test.test, tests.replicates, of_t});
    }

    std::vector<double> widths;
    double width = 0.0;
    for (const Panel& panel : panels) {
        widths.push_back(panel_width(panel));
        width += widths.back();
    }
    SvgText svg;
    svg.add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    svg.add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" + number(HEIGHT) +
            "\" viewBox=\"0 0 " + number(width) + " " + number(HEIGHT) + "\">");
    svg.add(
        "<style>"
        "text{font-family:'DejaVu Sans',Arial,Helvetica,sans-serif;font-size:12px;fill:#222}"
        ".title{font-size:14px;font-weight:bold}.p-value{font-size:13px}"
        ".note,.null-label{fill:#666;font-size:11px}.at-zero-label{font-size:11px}"
        ".bar{fill:#a9b4c2;stroke:#fff;stroke-width:0.5}.tail{fill:#d9534f}"
        ".axis,.tick{stroke:#222;stroke-width:1}.grid{stroke:#e4e4e4;stroke-width:1}"
        ".break{stroke:#fff;stroke-width:2}"
        ".observed{stroke:#111;stroke-width:2}.null{stroke:#555;stroke-width:1.2;stroke-dasharray:5 4}"
        "</style>");
    svg.add("<rect x=\"0\" y=\"0\" width=\"" + number(width) + "\" height=\"" + number(HEIGHT) + "\" fill=\"#fff\"/>");
    double offset = 0.0;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        draw_panel(svg, panels[i], offset, widths[i]);
        offset += widths[i];
    }
    svg.add("</svg>");
    return std::move(svg.text());
}

}  // namespace raffle
