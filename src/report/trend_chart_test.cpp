#include "report/trend_chart.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kwa::report {
namespace {

using kwa::testing::CountOf;
using V = std::optional<int64_t>;

/// Runs named "r1", "r2", …, with the given averages.
Trend TrendOf(std::vector<CategoryValues> averages) {
  Trend t;
  for (size_t i = 0; i < averages.size(); ++i) {
    t.Runs.push_back({.Date = "2026-12-0" + std::to_string(i + 1) + "T08:00:00Z",
                      .Name = "r" + std::to_string(i + 1),
                      .Averages = averages[i]});
  }
  t.Source = "sqlite:lighthouse-reports/history.sqlite";
  return t;
}

TEST(TrendChartLine, PointsArePlacedByRunAndValueAndCutWhereARunHasNone) {
  // 0 at y 200, 100 at y 0; four runs spread over x 0–90.
  const ChartFrame frame{.Left = 0, .Right = 90, .Top = 0, .Bottom = 200};
  struct Case {
    const char* name;
    std::vector<V> values;
    std::vector<std::vector<ChartPoint>> pieces;
  } cases[] = {
      {"two runs at the ends", {0, 100}, {{{0, 0, 200, 0}, {1, 90, 0, 100}}}},
      {"one line through four runs",
       {50, 75, 25, 100},
       {{{0, 0, 100, 50}, {1, 30, 50, 75}, {2, 60, 150, 25}, {3, 90, 0, 100}}}},
      {"a gap cuts the line",
       {10, V{}, 30, 40},
       {{{0, 0, 180, 10}}, {{2, 60, 140, 30}, {3, 90, 120, 40}}}},
      {"gaps at both ends", {V{}, 60, 70, V{}}, {{{1, 30, 80, 60}, {2, 60, 60, 70}}}},
      {"no value at all", {V{}, V{}}, {}},
      {"values outside 0–100 at the nearer end", {120, -5}, {{{0, 0, 0, 120}, {1, 90, 200, -5}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinePieces(c.values, frame), c.pieces) << c.name;
  }
  // Uneven spacing rounds to the nearest unit: three runs over 0–25 stand at 0, 13 and 25.
  const auto three =
      LinePieces(std::vector<V>{1, 2, 3}, {.Left = 0, .Right = 25, .Top = 0, .Bottom = 100});
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(three[0][1].X, 13);
  EXPECT_EQ(three[0][2].X, 25);
}

TEST(TrendChartLine, ACategorysSeriesIsTakenRunByRun) {
  const std::vector<CategoryValues> runs = {{1, 2, 3, 4}, {5, V{}, 7, 8}};
  EXPECT_EQ(CategorySeries(runs, 1), (std::vector<V>{2, V{}}));
  EXPECT_EQ(CategorySeries(runs, 3), (std::vector<V>{4, 8}));
}

TEST(TrendChartAxis, LongNamesAreCutOnWholeCharacters) {
  struct Case {
    const char* name;
    size_t max;
    const char* shown;
  } cases[] = {
      {"v2.3", 14, "v2.3"},
      {"exactly-14-chr", 14, "exactly-14-chr"},
      {"release-candidate-7", 14, "release-candi…"},
      {"äöüäöü", 4, "äöü…"},
      {"日本語のラベル", 3, "日本…"},
      {"", 14, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AxisName(c.name, c.max), c.shown) << c.name;
}

TEST(TrendChartAxis, NamesStayApartAndThisRunIsAlwaysNamed) {
  struct Case {
    size_t runs, fit;
    std::vector<size_t> shown;
  } cases[] = {
      {0, 8, {}},
      {1, 8, {0}},
      {3, 8, {0, 1, 2}},
      {8, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
      {9, 8, {0, 2, 4, 6, 8}},
      {20, 8, {1, 4, 7, 10, 13, 16, 19}},
      {5, 1, {4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LabelledRuns(c.runs, c.fit), c.shown) << c.runs << " runs, " << c.fit << " fit";
  }
}

TEST(TrendChart, NothingIsDrawnBelowTwoRuns) {
  EXPECT_TRUE(TrendChart(Trend{}).empty());
  Trend one = TrendOf({{80, 90, 70, 100}});
  one.Pages["https://a.example/"] = {{80, 90, 70, 100}};
  EXPECT_TRUE(TrendChart(one).empty());
  EXPECT_TRUE(PageTrendChart(one, "https://a.example/").empty());
}

TEST(TrendChart, EveryCategoryGetsALineAPointPerValueAndALegend) {
  const Trend t = TrendOf({{71, 90, 88, 100}, {74, V{}, 90, 100}, {82, 92, 91, 96}});
  const std::string svg = TrendChart(t).Str();
  for (const char* name : {"Performance", "SEO", "Accessibility", "Best Practices"}) {
    EXPECT_NE(svg.find(std::string("</svg>") + name + "</li>"), std::string::npos) << name;
  }
  // Three runs: 12 values less SEO's gap; SEO's two values stand alone, so three lines.
  EXPECT_EQ(CountOf(svg, "<circle "), 11u);
  EXPECT_EQ(CountOf(svg, "<polyline "), 3u);
  EXPECT_EQ(CountOf(svg, "<polyline fill=\"none\" stroke=\"#7c3aed\""), 0u);
  // The 0–100 axis.
  for (const char* tick : {">0</text>", ">25</text>", ">50</text>", ">75</text>", ">100</text>"}) {
    EXPECT_NE(svg.find(tick), std::string::npos) << tick;
  }
  // Performance 82 of this run (the last, at x 888) is at y 216 − 164.
  EXPECT_NE(svg.find("<circle cx=\"888\" cy=\"52\" r=\"4.5\" fill=\"#2563eb\" stroke=\"#fff\" "
                     "stroke-width=\"1.5\"><title>Performance 82 in r3 (this run), "
                     "2026-12-03T08:00:00Z</title></circle>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<title>Performance 71 in r1, 2026-12-01T08:00:00Z</title>"),
            std::string::npos);
  // The runs' names under the axis, this run's in bold; the values again as a table.
  EXPECT_NE(svg.find("font-weight=\"700\">r3<title>r3</title></text>"), std::string::npos);
  EXPECT_NE(svg.find("<tr><th scope=\"row\">r2</th><td>74</td><td>N/A</td><td>90</td>"),
            std::string::npos);
  EXPECT_NE(svg.find("<th scope=\"row\">r3 (this run)</th>"), std::string::npos);
}

TEST(TrendChart, ManyRunsGetSmallerPointsAndFewerNamesWithThisRunNamed) {
  std::vector<CategoryValues> runs(31, CategoryValues{80, 90, 70, 100});
  const std::string svg = TrendChart(TrendOf(runs)).Str();
  EXPECT_EQ(CountOf(svg, "r=\"2.5\""), 124u);
  EXPECT_EQ(CountOf(svg, "r=\"4.5\""), 0u);
  // 31 runs on room for 8 names: every 5th counted back from this run, r31, r26, … r1.
  EXPECT_EQ(CountOf(svg, "text-anchor=\"middle\""), 7u);
  EXPECT_NE(svg.find("font-weight=\"700\">r31<title>"), std::string::npos);
  EXPECT_NE(svg.find(">r26<title>"), std::string::npos);
  EXPECT_EQ(svg.find(">r30<title>"), std::string::npos);
  runs.resize(30);
  EXPECT_EQ(CountOf(TrendChart(TrendOf(runs)).Str(), "r=\"4.5\""), 120u);
}

TEST(TrendChart, ARunsNameIsEscapedWhereverItStands) {
  Trend t = TrendOf({{50, 50, 50, 50}, {60, 60, 60, 60}});
  t.Runs[0].Name = "<script>alert('x')</script>\"&";
  t.Pages["https://a.example/"] = {{50, 50, 50, 50}, {60, 60, 60, 60}};
  for (const std::string& out :
       {TrendChart(t).Str(), PageTrendChart(t, "https://a.example/").Str()}) {
    EXPECT_EQ(out.find("<script"), std::string::npos) << out;
    EXPECT_EQ(out.find("'x'"), std::string::npos);
    EXPECT_NE(out.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&#34;&amp;"),
              std::string::npos)
        << out;
  }
}

TEST(PageTrendChart, ASparklinePerCategoryWithTheLatestValue) {
  Trend t = TrendOf({{71, 90, 88, 100}, {74, 91, 90, 100}, {82, 92, 91, 96}});
  t.Pages["https://a.example/"] = {{60, 90, 80, 100}, {V{}, V{}, V{}, V{}}, {70, 95, 85, V{}}};
  const std::string out = PageTrendChart(t, "https://a.example/").Str();
  EXPECT_NE(out.find("<h3>Trend</h3>"), std::string::npos);
  EXPECT_EQ(CountOf(out, "<svg class=\"spark\""), 4u);
  // The middle run did not score the page: no line joins its two points.
  EXPECT_EQ(CountOf(out, "<polyline "), 0u);
  EXPECT_EQ(CountOf(out, "<circle "), 7u);
  EXPECT_NE(out.find("aria-label=\"Performance over the last 3 runs, oldest first: 60, N/A, "
                     "70\""),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("</svg> 70</dd>"), std::string::npos);
  EXPECT_NE(out.find("</svg> N/A</dd>"), std::string::npos);  // best practices, this run

  t.Pages["https://a.example/"][1] = {65, 92, 82, 100};
  const std::string joined = PageTrendChart(t, "https://a.example/").Str();
  EXPECT_EQ(CountOf(joined, "<polyline "), 4u);
}

TEST(PageTrendChart, APageScoredInFewerThanTwoRunsSaysSo) {
  Trend t = TrendOf({{71, 90, 88, 100}, {74, 91, 90, 100}});
  t.Pages["https://a.example/new"] = {{V{}, V{}, V{}, V{}}, {70, 95, 85, 100}};
  for (const char* url : {"https://a.example/new", "https://a.example/not-in-the-history"}) {
    const std::string out = PageTrendChart(t, url).Str();
    EXPECT_NE(out.find("No trend: the page was scored in fewer than two of the last 2 runs."),
              std::string::npos)
        << url;
    EXPECT_EQ(out.find("<svg"), std::string::npos) << url;
  }
}

}  // namespace
}  // namespace kwa::report
