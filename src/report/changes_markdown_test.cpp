#include "report/changes_markdown.h"

#include <gtest/gtest.h>

namespace kwa::report {
namespace {

using compare::Category;

TEST(ChangesMarkdown, WholeSectionByteForByte) {
  compare::Comparison c;
  c.BaselineFolder = "a.example_20261214_093000";
  c.BaselineDate = "2026-12-14T09:30:00+01:00";
  c.Averages = {{Category::Performance, 80, 77, true}, {Category::SEO, 90, 92, false}};
  compare::PageChange home;
  home.URL = "https://a.example/";
  home.Scores = {{Category::Performance, 80, 70, false},
                 {Category::SEO, 90, 90, false},
                 {Category::Accessibility, 71, 80, false}};
  home.NewChecks = {{"document-title", "Document doesn't have a `<title>`"}};
  home.FixedChecks = {{"image-alt", "Images lack alt"}};
  home.NewAxe = {"label"};
  home.FixedPa11y = {"WCAG2AA.H37"};
  compare::PageChange odd;
  odd.URL = "https://a.example/`x`";
  odd.Scores = {{Category::Performance, 60, 62, true}};
  c.Pages = {home, odd};
  c.NewPages = {"https://a.example/new"};
  c.GonePages = {"https://a.example/old"};
  c.NoLongerMeasured = {{"https://a.example/members", "redirected to login"}};
  c.MeasuredInBoth = 2;
  c.GradeBefore = "B";
  c.GradeAfter = "A";
  c.NewAlerts = {{"Cookie No HttpOnly Flag", "Low"}};
  c.FixedAlerts = {{"CSP", "Medium"}};
  c.BrokenBefore = 2;
  c.BrokenAfter = 3;

  EXPECT_EQ(ChangesMarkdown(c),
            "## Changes since 2026-12-14 09:30\n\n"
            "_Compared with the run in `a.example_20261214_093000`._\n\n"
            "_Averages over the 2 page(s) measured in both runs._\n\n"
            "| Average | Before | Now | Change |\n"
            "|---------|:------:|:---:|:------:|\n"
            "| Performance | 80 | 🟠 77 | ▼ 3 (within noise) |\n"
            "| SEO | 90 | 🟢 92 | ▲ 2 |\n\n"
            "### Scores up\n\n"
            "- `https://a.example/`: Accessibility ▲ 9 (71 → 80)\n"
            "- `` https://a.example/`x` ``: Performance ▲ 2 (60 → 62, within noise)\n\n"
            "### Scores down\n\n"
            "- `https://a.example/`: Performance ▼ 10 (80 → 70)\n\n"
            "### New findings\n\n"
            "- `https://a.example/`: failing check `document-title` Document doesn't have a "
            "\\`\\<title>\\`\n"
            "- `https://a.example/`: axe `label`\n"
            "- site: ZAP alert [Low] Cookie No HttpOnly Flag\n\n"
            "### Fixed findings\n\n"
            "- `https://a.example/`: failing check `image-alt` Images lack alt\n"
            "- `https://a.example/`: pa11y `WCAG2AA.H37`\n"
            "- site: ZAP alert [Medium] CSP\n\n"
            "### No longer measured\n\n"
            "- `https://a.example/members`: redirected to login\n\n"
            "### Pages\n\n"
            "- New: `https://a.example/new`\n"
            "- Gone: `https://a.example/old`\n\n"
            "### Site\n\n"
            "- Observatory grade: B → A\n"
            "- Broken links: 2 → 3 (▲ 1)\n\n");
}

TEST(ChangesMarkdown, NothingChangedSaysSo) {
  compare::Comparison c;
  c.BaselineFolder = "f";
  c.BaselineDate = "not a date";
  c.Averages = {{Category::Performance, 80, 80, false}};
  compare::PageChange same;
  same.URL = "https://a.example/";
  same.Scores = {{Category::Performance, 80, 80, false}};
  c.Pages = {same};
  c.MeasuredInBoth = 1;
  EXPECT_EQ(ChangesMarkdown(c),
            "## Changes since not a date\n\n_Compared with the run in `f`._\n\n"
            "_Averages over the 1 page(s) measured in both runs._\n\n"
            "| Average | Before | Now | Change |\n|---------|:------:|:---:|:------:|\n"
            "| Performance | 80 | 🟠 80 | ±0 |\n\n"
            "_Nothing changed since that run._\n\n");
}

TEST(ChangesMarkdown, ABaselineFromTheHistoryNamesTheStore) {
  compare::Comparison c;
  c.BaselineFolder = "a.example_20261214_093000";
  c.BaselineDate = "2026-12-14T09:30:00+00:00";
  c.BaselineFromHistory = "postgresql://ci:***@db.example/audits";
  EXPECT_NE(
      ChangesMarkdown(c).find("_Compared with the run in `a.example_20261214_093000`, read "
                              "from the history in `postgresql://ci:***@db.example/audits`._"),
      std::string::npos)
      << ChangesMarkdown(c);
}

TEST(ChangesMarkdown, ARunWithoutAComparableOneSaysSo) {
  EXPECT_EQ(NoComparableRunMarkdown(), std::string("## Changes\n\n_") + kNoComparableRun + "_\n\n");
  EXPECT_NE(std::string(kNoComparableRun).find("No earlier comparable run"), std::string::npos);
}

}  // namespace
}  // namespace kwa::report
