// One SVG picture of the reference distributions, side by side, a panel for
// each tail test of the run (inference/tested_hypotheses.h): r and t under
// the null (r0, t0), and t under (r0, 0); and t under (r~, 0) where the test
// of t = 0 with r left free was asked for. Each panel is a histogram of its
// test's sorted sample with the observed estimate as a vertical line, the
// tail counted for the p-value shaded, the null value as a dashed line, and
// the p-value written above the plot; its title and class are the test's
// hypothesis's words (report/hypothesis_words.h).
//
// The horizontal axis covers the sample from its 0.1% to its 99.9% quantile,
// the observed estimate and the null value, widened to round ticks;
// replicates beyond it are counted in a note. The bins are of equal width (a
// 40th of the axis, or on an axis from 0 the nearest width that puts a whole
// number of bins between 0 and the estimate) with one edge at the observed
// estimate, so the shaded bars hold exactly the tail's replicates (bins
// closed on the tail's side: an upper tail takes values equal to the
// estimate into the bin above it, a lower tail into the bin below).
//
// The t estimates pile up at the edge of their range, t = 0, wherever the
// likelihood of a replicate's counts is highest there: under (r0, 0) about
// half of them. Such a point mass is no part of the histogram's shape, and a
// bin holding it would set the vertical scale, so that the other bars and the
// shaded tail would hardly show. In a panel of t the replicates at 0 are a bar
// of their own, left of the histogram and apart from it, labelled with their
// count over a tick "0"; the vertical axis is scaled to the histogram's bars,
// and a bar at 0 taller than the axis is drawn to its top and cut by a break.
// Where the observed estimate is itself at 0, the bar is split in two side by
// side, its tail's share shaded on the tail's side. "At 0" is within the
// search's noise of it: the search stops when its points' likelihoods agree
// to 1e-10, which leaves an estimate within about 1e-4 of its maximum
// (doc/plot.md and bench/fit_gap.py give the figures). The program's rule
// for t at 0, the slope of t's profile at 0 (the t_at_zero warning,
// inference/run_warnings.h), needs a replicate's counts, which the samples
// do not keep; and the looser FIT_DISTANCE_LIMIT of 1e-3, within which the
// program takes an observed fit for the maximum, is too wide here: on many
// rows the estimates of t under (r0, 0) that are not at 0 are dense right
// down to it, so that a wider bar at 0 would take in many that are not
// (doc/plot.md counts them on the 1000 rows of the fixture).
//
// No text overlaps another, a bar or a tick. Texts are placed by their boxes
// (text_box below, an upper bound of their extent in the fonts the picture
// names): the vertical axis's title clear of the widest tick label, the
// margins and the panel's width made to fit the texts, the horizontal ticks
// thinned until their labels stand apart; the labels of the observed estimate
// and of the null go above the plot, where no bar is, each beside the top of
// its line (on the side away from the other line) in one of two rows, the
// pair placed as the first of their choices in which neither box meets the
// other, another text, the panel's edge or a line.
//
// Elements carry classes for whoever reads the picture as data: each panel is
// a <g class="panel">, its bars <rect class="bar"> or <rect class="bar tail">
// with their replicates in data-count (the bar at 0 also of class at-zero,
// its count also in a <text class="at-zero-label">), the estimate a
// <line class="observed">, the null a <line class="null">, the p-value a
// <text class="p-value">.
#pragma once

#include <string>
#include <string_view>

#include "inference/tail_tests.h"
#include "replicate/reference_samples.h"

namespace raffle {

inline constexpr int PLOT_BINS = 40;

// A t estimate at most this far from 0 is drawn in the bar at 0.
inline constexpr double PLOT_AT_ZERO_LIMIT = 1e-4;

std::string reference_plot_svg(const TailTests& tests, const ReferenceSamples& samples);

// A rectangle of the picture, y downwards.
struct PlotBox {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

// Whether the insides of the boxes meet (boxes that only touch do not).
bool boxes_overlap(const PlotBox& a, const PlotBox& b);

enum class TextAnchor { start, middle, end };

// The extent of a text in the picture's first font, DejaVu Sans, bounded
// from above character by character: an advance of 0.64 em (bold 0.72) for
// digits, lower-case letters but m and w, and punctuation, the widest of which
// are 0.636 em (bold 0.716); 1.0 em (bold 1.11) for capitals, m, w and the
// signs @ % ~ ^ < > = + # &, the widest of which are 1.0 em (bold 1.103)
// (bench/font_advances.py); any other byte counts as wide. Vertically the box
// runs from the font's ascender, 0.93 em above the baseline, to its
// descender, 0.24 em below (0.928 and 0.236).
inline constexpr double TEXT_ASCENT = 0.93;
inline constexpr double TEXT_DESCENT = 0.24;

double text_width(std::string_view text, double font_size, bool bold);

// The box of a <text> at (x, y) with that anchor; `turned`: rotated a
// quarter turn anticlockwise about (x, y), as by rotate(-90 x y).
PlotBox text_box(std::string_view text, double x, double y, TextAnchor anchor, double font_size, bool bold,
                 bool turned = false);

}  // namespace raffle
