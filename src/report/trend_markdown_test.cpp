#include "report/trend_markdown.h"

#include <gtest/gtest.h>

namespace kwa::report {
namespace {

using V = std::optional<int64_t>;

Trend TrendOf(std::vector<std::pair<std::string, CategoryValues>> runs, std::string source) {
  Trend t;
  for (auto& [name, averages] : runs) {
    t.Runs.push_back({.Date = "2026-12-01T08:00:00Z", .Name = name, .Averages = averages});
  }
  t.Source = std::move(source);
  return t;
}

TEST(TrendMarkdown, OneLinePerCategoryOverTheLastFiveRuns) {
  const std::string store = "sqlite:lighthouse-reports/history.sqlite";
  struct Case {
    const char* name;
    Trend trend;
    std::string doc;
  } cases[] = {
      {"no history", Trend{}, ""},
      {"one run claims nothing", TrendOf({{"v1", {80, 90, 70, 100}}}, store), ""},
      {"two runs", TrendOf({{"v1", {80, 90, 70, 100}}, {"v2", {82, 91, 70, 96}}}, store),
       "## Trend\n\n"
       "Category averages of the last 2 runs, oldest first: `v1` → `v2` (this run).\n\n"
       "- Performance: 80 → 82\n"
       "- SEO: 90 → 91\n"
       "- Accessibility: 70 → 70\n"
       "- Best Practices: 100 → 96\n\n"
       "_Read from the history in `sqlite:lighthouse-reports/history.sqlite`._\n\n"},
      {"seven runs show the newest five; a run without a value shows N/A",
       TrendOf({{"a", {1, 1, 1, 1}},
                {"b", {2, 2, 2, 2}},
                {"c", {71, 90, 88, V{}}},
                {"d", {74, V{}, 89, V{}}},
                {"e", {78, 92, 90, V{}}},
                {"f", {80, 93, 91, V{}}},
                {"g", {82, 94, 92, V{}}}},
               "postgresql://audit:***@db.example/history"),
       "## Trend\n\n"
       "Category averages of the last 5 runs, oldest first: `c` → `d` → `e` → `f` → `g` (this "
       "run).\n\n"
       "- Performance: 71 → 74 → 78 → 80 → 82\n"
       "- SEO: 90 → N/A → 92 → 93 → 94\n"
       "- Accessibility: 88 → 89 → 90 → 91 → 92\n"
       "- Best Practices: N/A → N/A → N/A → N/A → N/A\n\n"
       "_Read from the history in `postgresql://audit:***@db.example/history`._\n\n"},
      {"no source, no source line; a name with a backtick stays one code span",
       TrendOf({{"a`b", {50, 50, 50, 50}}, {"12-01 08:00", {60, 60, 60, 60}}}, ""),
       "## Trend\n\n"
       "Category averages of the last 2 runs, oldest first: ``a`b`` → `12-01 08:00` (this "
       "run).\n\n"
       "- Performance: 50 → 60\n"
       "- SEO: 50 → 60\n"
       "- Accessibility: 50 → 60\n"
       "- Best Practices: 50 → 60\n\n"},
      {"a name with a line break stays on its line",
       TrendOf({{"one\ntwo", {50, 50, 50, 50}}, {"x", {60, 60, 60, 60}}}, ""),
       "## Trend\n\n"
       "Category averages of the last 2 runs, oldest first: `one two` → `x` (this run).\n\n"
       "- Performance: 50 → 60\n"
       "- SEO: 50 → 60\n"
       "- Accessibility: 50 → 60\n"
       "- Best Practices: 50 → 60\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrendMarkdown(c.trend), c.doc) << c.name;
}

}  // namespace
}  // namespace kwa::report
