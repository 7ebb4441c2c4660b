#pragma once
/// The dashboard's trend drawings as inline SVG: the category averages over the site's recent
/// runs as a line chart, and each page's scores over the same runs as small sparklines. Pure
/// functions from the values to markup; a run's name comes from a --label and is escaped like
/// every other outside text. Nothing is drawn below two runs (Trend::Drawn).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/markup.h"
#include "report/trend.h"

namespace kwa::report {

/// Where a chart puts its points: the x of the first and the last run (the runs in between
/// evenly spaced) and the y of a score of 100 and of 0, in the SVG's own units.
struct ChartFrame {
  int64_t Left = 0;
  int64_t Right = 0;
  int64_t Top = 0;
  int64_t Bottom = 0;
};

struct ChartPoint {
  size_t Run = 0;  ///< the run's position in Trend::Runs
  int64_t X = 0;
  int64_t Y = 0;
  int64_t Value = 0;
  bool operator==(const ChartPoint&) const = default;
};

/// One category's line through `values` (one per run, oldest first), cut where a run has no
/// value: each piece is drawn as one line, and a piece of one point is a point alone. Values
/// outside 0–100 are drawn at the nearer end.
std::vector<std::vector<ChartPoint>> LinePieces(std::span<const std::optional<int64_t>> values,
                                                const ChartFrame& frame);

/// The values of one category (0 performance … 3 best practices) run by run.
std::vector<std::optional<int64_t>> CategorySeries(std::span<const CategoryValues> runs,
                                                   size_t category);

/// A run's name as the x axis shows it: at most `maxChars` characters (whole UTF-8
/// characters), cut with "…"; the point's tooltip keeps the whole name.
std::string AxisName(std::string_view name, size_t maxChars);

/// The positions of the runs whose names the x axis shows: every run when they fit in
/// `maxLabels`, else every k-th counted back from this run, which is always shown.
std::vector<size_t> LabelledRuns(size_t runs, size_t maxLabels);

/// The trend panel's drawing: a legend, the line chart (0–100 axis, the runs' names below,
/// each point's value and run in its tooltip) and, for screen readers, the same values as a
/// table. Empty when the trend is not drawn.
Markup TrendChart(const Trend& trend);

/// One page's trend for its details: a sparkline per category over the trend's runs with the
/// page's latest value beside it, or a line saying the page was scored in fewer than two of
/// them. Empty when the trend is not drawn.
Markup PageTrendChart(const Trend& trend, std::string_view url);

}  // namespace kwa::report
