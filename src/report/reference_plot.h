// One SVG picture of the three reference distributions, side by side: r and
// t under the null (r0, t0), and t under (r0, 0); and a fourth, t under
// (r~, 0), where the test of t = 0 with r left free was asked for. Each panel is a histogram
// of its sorted sample with the observed estimate as a vertical line, the
// tail counted for the p-value shaded, the null value as a dashed line, and
// the p-value written above the plot.
//
// The horizontal axis covers the sample from its 0.1% to its 99.9% quantile
// and the observed estimate, widened to round ticks; replicates beyond it are
// counted in a note. The bins are of equal width (a 40th of the axis, or on
// an axis from 0 the nearest width that puts a whole number of bins between 0
// and the estimate) with one edge at the observed estimate, so the shaded
// bars hold exactly the tail's replicates
// (bins closed on the tail's side: an upper tail takes values equal to the
// estimate into the bin above it, a lower tail into the bin below).
//
// Elements carry classes for whoever reads the picture as data: each panel is
// a <g class="panel">, its bars <rect class="bar"> or <rect class="bar tail">
// with their replicates in data-count,
// the estimate a <line class="observed">, the null a <line class="null">, the
// p-value a <text class="p-value">.
#pragma once

#include <string>

#include "data/data_set.h"
#include "inference/tail_tests.h"
#include "replicate/reference_samples.h"

namespace raffle {

inline constexpr int PLOT_BINS = 40;

std::string reference_plot_svg(const DataSet& data, const TailTests& tests, const ReferenceSamples& samples);

}  // namespace raffle
