#include "report/trend_chart.h"

#include <algorithm>

#include "compare/comparison.h"
#include "report/display.h"

namespace kwa::report {
namespace {

/// Each category keeps its colour and its dash in every drawing, so a line reads without
/// colour too and never looks like a score band (green, orange, red).
constexpr Literal kColor[4] = {"#2563eb", "#7c3aed", "#0f766e", "#db2777"};
constexpr Literal kDash[4] = {"none", "10 5", "2 5", "14 5 3 5"};

// The panel's chart: a 960 × 252 drawing; 2 units per score point between y 216 (0) and 16
// (100). The runs sit inside the axis by half a label's width so the outer names fit.
constexpr int64_t kWidth = 960;
constexpr int64_t kHeight = 252;
constexpr int64_t kAxisLeft = 44;
constexpr int64_t kAxisRight = 944;
constexpr ChartFrame kPanel{.Left = 100, .Right = 888, .Top = 16, .Bottom = 216};
constexpr int64_t kNameBaseline = 240;
/// A run's name on the axis: up to 14 characters, each label given 104 units.
constexpr size_t kNameChars = 14;
constexpr int64_t kLabelWidth = 104;
/// Up to this many runs a point has a radius of 4.5 units; beyond, where points stand 26 units
/// apart or less, 2.5.
constexpr size_t kRoomyRuns = 30;

// A page's sparkline: drawn in 320 × 80 units, shown at 128 × 32 pixels. Its scale is the
// panel's, 0–100, so a small move looks small.
constexpr ChartFrame kSpark{.Left = 8, .Right = 312, .Top = 8, .Bottom = 72};

int64_t xOf(size_t run, size_t runs, const ChartFrame& f) {
  if (runs < 2) return (f.Left + f.Right) / 2;
  const int64_t span = f.Right - f.Left;
  const auto last = static_cast<int64_t>(runs - 1);
  return f.Left + (2 * span * static_cast<int64_t>(run) + last) / (2 * last);
}

int64_t yOf(int64_t value, const ChartFrame& f) {
  const int64_t v = std::clamp<int64_t>(value, 0, 100);
  return f.Bottom - ((f.Bottom - f.Top) * v * 2 + 100) / 200;
}

std::string valueText(const std::optional<int64_t>& v) {
  return IntScoreText(v.value_or(-1));
}

/// "Performance 82 in v2.3 (this run), 2026-12-01T08:00:00Z": a point's tooltip.
std::string pointTitle(size_t category, const ChartPoint& p, const Trend& t) {
  const TrendRun& run = t.Runs[p.Run];
  std::string s = std::string(compare::CategoryName(compare::kCategories[category])) + " " +
                  std::to_string(p.Value) + " in " + run.Name;
  if (p.Run + 1 == t.Runs.size()) s += " (this run)";
  if (!run.Date.empty() && run.Date != run.Name) s += ", " + run.Date;
  return s;
}

/// A line of the chart; `dashed` gives it its category's dash (a sparkline, alone in its row,
/// is solid).
void polyline(Markup& m, size_t category, const std::vector<ChartPoint>& piece, Literal width,
              bool dashed) {
  m.Lit("<polyline fill=\"none\" stroke=\"")
      .Lit(kColor[category])
      .Lit("\" stroke-width=\"")
      .Lit(width)
      .Lit("\" stroke-dasharray=\"")
      .Lit(dashed ? kDash[category] : Literal("none"))
      .Lit("\" stroke-linejoin=\"round\" points=\"");
  for (size_t i = 0; i < piece.size(); ++i) {
    if (i > 0) m.Lit(" ");
    m.Int(piece[i].X).Lit(",").Int(piece[i].Y);
  }
  m.Lit("\"/>");
}

void point(Markup& m, size_t category, const ChartPoint& p, Literal radius,
           const std::string& title) {
  m.Lit("<circle cx=\"")
      .Int(p.X)
      .Lit("\" cy=\"")
      .Int(p.Y)
      .Lit("\" r=\"")
      .Lit(radius)
      .Lit("\" fill=\"")
      .Lit(kColor[category])
      .Lit("\" stroke=\"#fff\" stroke-width=\"1.5\"><title>")
      .Text(title)
      .Lit("</title></circle>");
}

/// "71, 74, N/A, 82": the values of a line for its accessible name.
std::string valuesText(std::span<const std::optional<int64_t>> values) {
  std::string s;
  for (size_t i = 0; i < values.size(); ++i) s += (i > 0 ? ", " : "") + valueText(values[i]);
  return s;
}

void legend(Markup& m) {
  m.Lit("<ul class=\"trend-legend\">");
  for (size_t c = 0; c < 4; ++c) {
    m.Lit("<li><svg width=\"32\" height=\"10\" viewBox=\"0 0 32 10\" aria-hidden=\"true\">")
        .Lit("<line x1=\"1\" y1=\"5\" x2=\"31\" y2=\"5\" stroke=\"")
        .Lit(kColor[c])
        .Lit("\" stroke-width=\"3\" stroke-dasharray=\"")
        .Lit(kDash[c])
        .Lit("\"/></svg>")
        .Text(compare::CategoryName(compare::kCategories[c]))
        .Lit("</li>");
  }
  m.Lit("</ul>\n");
}

/// The score bands behind the lines, faint, with the grid and its 0–100 labels.
void axes(Markup& m) {
  struct Band {
    int64_t From, To;
    Literal Fill;
  };
  for (const Band& b :
       {Band{90, 100, "#dcfce7"}, Band{50, 90, "#ffedd5"}, Band{0, 50, "#fee2e2"}}) {
    m.Lit("<rect x=\"")
        .Int(kAxisLeft)
        .Lit("\" y=\"")
        .Int(yOf(b.To, kPanel))
        .Lit("\" width=\"")
        .Int(kAxisRight - kAxisLeft)
        .Lit("\" height=\"")
        .Int(yOf(b.From, kPanel) - yOf(b.To, kPanel))
        .Lit("\" fill=\"")
        .Lit(b.Fill)
        .Lit("\" opacity=\"0.45\"/>");
  }
  for (int64_t v = 0; v <= 100; v += 25) {
    const int64_t y = yOf(v, kPanel);
    m.Lit("<line x1=\"")
        .Int(kAxisLeft)
        .Lit("\" y1=\"")
        .Int(y)
        .Lit("\" x2=\"")
        .Int(kAxisRight)
        .Lit("\" y2=\"")
        .Int(y)
        .Lit("\" stroke=\"#cbd5e1\" stroke-width=\"1\"/><text x=\"")
        .Int(kAxisLeft - 8)
        .Lit("\" y=\"")
        .Int(y + 4)
        .Lit("\" text-anchor=\"end\">")
        .Int(v)
        .Lit("</text>");
  }
}

void runNames(Markup& m, const Trend& t) {
  const size_t maxLabels = static_cast<size_t>((kPanel.Right - kPanel.Left) / kLabelWidth) + 1;
  for (size_t i : LabelledRuns(t.Runs.size(), maxLabels)) {
    const bool last = i + 1 == t.Runs.size();
    m.Lit("<text x=\"")
        .Int(xOf(i, t.Runs.size(), kPanel))
        .Lit("\" y=\"")
        .Int(kNameBaseline)
        .Lit(last ? Literal("\" text-anchor=\"middle\" font-weight=\"700\">")
                  : Literal("\" text-anchor=\"middle\">"))
        .Text(AxisName(t.Runs[i].Name, kNameChars))
        .Lit("<title>")
        .Text(t.Runs[i].Name)
        .Lit("</title></text>");
  }
}

/// The values as a table for screen readers, which the drawing (an image to them) hides.
void valuesTable(Markup& m, const Trend& t) {
  m.Lit("<table class=\"sr-only\"><caption>Category averages by run, oldest first</caption>")
      .Lit("<thead><tr><th scope=\"col\">Run</th>");
  for (size_t c = 0; c < 4; ++c) {
    m.Lit("<th scope=\"col\">").Text(compare::CategoryName(compare::kCategories[c])).Lit("</th>");
  }
  m.Lit("</tr></thead><tbody>");
  for (size_t i = 0; i < t.Runs.size(); ++i) {
    m.Lit("<tr><th scope=\"row\">").Text(t.Runs[i].Name);
    if (i + 1 == t.Runs.size()) m.Lit(" (this run)");
    m.Lit("</th>");
    for (size_t c = 0; c < 4; ++c)
      m.Lit("<td>").Text(valueText(t.Runs[i].Averages[c])).Lit("</td>");
    m.Lit("</tr>");
  }
  m.Lit("</tbody></table>\n");
}

}  // namespace

std::vector<std::vector<ChartPoint>> LinePieces(std::span<const std::optional<int64_t>> values,
                                                const ChartFrame& frame) {
  std::vector<std::vector<ChartPoint>> pieces;
  bool open = false;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) {
      open = false;
      continue;
    }
    if (!open) pieces.emplace_back();
    open = true;
    pieces.back().push_back({.Run = i,
                             .X = xOf(i, values.size(), frame),
                             .Y = yOf(*values[i], frame),
                             .Value = *values[i]});
  }
  return pieces;
}

std::vector<std::optional<int64_t>> CategorySeries(std::span<const CategoryValues> runs,
                                                   size_t category) {
  std::vector<std::optional<int64_t>> out;
  out.reserve(runs.size());
  for (const CategoryValues& v : runs) out.push_back(v[category]);
  return out;
}

std::string AxisName(std::string_view name, size_t maxChars) {
  // A UTF-8 character starts at every byte that is not a continuation byte (10xxxxxx).
  size_t chars = 0;
  size_t cut = std::string_view::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
    if (chars == maxChars - 1 && maxChars > 0) cut = i;
    ++chars;
  }
  if (chars <= maxChars || maxChars == 0 || cut == std::string_view::npos) {
    return std::string(name);
  }
  return std::string(name.substr(0, cut)) + "…";
}

std::vector<size_t> LabelledRuns(size_t runs, size_t maxLabels) {
  std::vector<size_t> out;
  if (runs == 0) return out;
  const size_t fit = std::max<size_t>(maxLabels, 1);
  // Every step-th run counted back from the last, so at most `fit` names.
  const size_t step = runs <= fit ? 1 : (runs - 1 + fit - 1) / std::max<size_t>(fit - 1, 1);
  for (size_t back = 0; back < runs; back += step) out.push_back(runs - 1 - back);
  std::reverse(out.begin(), out.end());
  if (out.size() > fit) out.erase(out.begin(), out.begin() + (out.size() - fit));
  return out;
}

Markup TrendChart(const Trend& trend) {
  Markup m;
  if (!trend.Drawn()) return m;
  std::vector<CategoryValues> averages;
  averages.reserve(trend.Runs.size());
  for (const TrendRun& r : trend.Runs) averages.push_back(r.Averages);

  legend(m);
  m.Lit("<svg class=\"trend-svg\" viewBox=\"0 0 ")
      .Int(kWidth)
      .Lit(" ")
      .Int(kHeight)
      .Lit("\" role=\"img\" aria-label=\"The category averages of the last ")
      .Int(static_cast<int64_t>(trend.Runs.size()))
      .Lit(" runs, oldest first (their values are in the table that follows)\">");
  axes(m);
  runNames(m, trend);
  for (size_t c = 0; c < 4; ++c) {
    for (const auto& piece : LinePieces(CategorySeries(averages, c), kPanel)) {
      if (piece.size() > 1) polyline(m, c, piece, "2.5", true);
    }
  }
  // The points after every line, so no line covers another category's point; smaller where
  // many runs would make them touch.
  const Literal radius = trend.Runs.size() <= kRoomyRuns ? Literal("4.5") : Literal("2.5");
  for (size_t c = 0; c < 4; ++c) {
    for (const auto& piece : LinePieces(CategorySeries(averages, c), kPanel)) {
      for (const ChartPoint& p : piece) point(m, c, p, radius, pointTitle(c, p, trend));
    }
  }
  m.Lit("</svg>\n");
  valuesTable(m, trend);
  return m;
}

Markup PageTrendChart(const Trend& trend, std::string_view url) {
  Markup m;
  if (!trend.Drawn()) return m;
  std::vector<CategoryValues> values(trend.Runs.size());
  if (auto it = trend.Pages.find(std::string(url)); it != trend.Pages.end()) {
    std::copy_n(it->second.begin(), std::min(it->second.size(), values.size()), values.begin());
  }
  size_t scored = 0;
  for (const CategoryValues& v : values) {
    if (std::any_of(v.begin(), v.end(), [](const auto& x) { return x.has_value(); })) ++scored;
  }

  m.Lit("              <section class=\"page-trend\">\n                <h3>Trend</h3>\n");
  if (scored < 2) {
    m.Lit(
         "                <p class=\"muted\">No trend: the page was scored in fewer than two of "
         "the last ")
        .Int(static_cast<int64_t>(trend.Runs.size()))
        .Lit(" runs.</p>\n              </section>\n");
    return m;
  }
  m.Lit("                <dl class=\"sparks\">\n");
  for (size_t c = 0; c < 4; ++c) {
    const std::string name = compare::CategoryName(compare::kCategories[c]);
    const auto series = CategorySeries(values, c);
    m.Lit("                  <dt>")
        .Text(name)
        .Lit(
            "</dt><dd><svg class=\"spark\" width=\"128\" height=\"32\" viewBox=\"0 0 320 80\" "
            "role=\"img\" aria-label=\"")
        .Text(name + " over the last " + std::to_string(series.size()) +
              " runs, oldest first: " + valuesText(series))
        .Lit("\">");
    for (int64_t guide : {50, 90}) {
      m.Lit("<line x1=\"")
          .Int(kSpark.Left)
          .Lit("\" x2=\"")
          .Int(kSpark.Right)
          .Lit("\" y1=\"")
          .Int(yOf(guide, kSpark))
          .Lit("\" y2=\"")
          .Int(yOf(guide, kSpark))
          .Lit("\" stroke=\"#cbd5e1\" stroke-width=\"1\" stroke-dasharray=\"4 4\"/>");
    }
    const auto pieces = LinePieces(series, kSpark);
    for (const auto& piece : pieces) {
      if (piece.size() > 1) polyline(m, c, piece, "4", false);
    }
    for (const auto& piece : pieces) {
      for (const ChartPoint& p : piece) point(m, c, p, "4", pointTitle(c, p, trend));
    }
    m.Lit("</svg> ").Text(valueText(series.back())).Lit("</dd>\n");
  }
  m.Lit("                </dl>\n              </section>\n");
  return m;
}

}  // namespace kwa::report
