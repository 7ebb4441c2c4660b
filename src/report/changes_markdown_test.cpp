#include "report/changes_markdown.h"

#include <gtest/gtest.h>

#include "report/dashboard_values.h"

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

/// A comparison of mobile,desktop: mobile moved on the home page; desktop's check came and its
/// second page lost its score, or, when `desktopNew`, desktop was not in the baseline.
compare::Comparison TwoDevices(bool desktopNew) {
  compare::Comparison c;
  c.BaselineFolder = "f";
  c.BaselineDate = "2026-12-14T09:30:00+01:00";
  c.Averages = {{Category::Performance, 80, 70, false}};
  c.MeasuredInBoth = 2;
  compare::PageChange home;
  home.URL = "https://a.example/";
  home.Scores = {{Category::Performance, 80, 70, false}};
  home.NewAxe = {"label"};
  c.Pages = {home};
  compare::DeviceChanges desktop;
  desktop.Device = config::Device::Desktop;
  desktop.NewDevice = desktopNew;
  compare::PageChange desktopHome;
  desktopHome.URL = home.URL;
  if (!desktopNew) {
    desktop.Averages = {{Category::Performance, 90, 96, false}};
    desktop.MeasuredInBoth = 1;
    desktopHome.Scores = {{Category::Performance, 90, 96, false}};
    desktopHome.NewChecks = {{"uses-rel-preconnect", "Preconnect"}};
    desktop.NoLongerMeasured = {{"https://a.example/b", "the Lighthouse run failed"}};
  }
  desktop.Pages = {desktopHome};
  c.OtherDevices = {desktop};
  return c;
}

TEST(ChangesMarkdown, EachDevicesChangesAreNamedWithItsDevice) {
  EXPECT_EQ(ChangesMarkdown(TwoDevices(false)),
            "## Changes since 2026-12-14 09:30\n\n"
            "_Compared with the run in `f`._\n\n"
            "_Averages over the page(s) measured in both runs: 2 on mobile, 1 on desktop._\n\n"
            "| Average | Device | Before | Now | Change |\n"
            "|---------|--------|:------:|:---:|:------:|\n"
            "| Performance | mobile | 80 | 🟠 70 | ▼ 10 |\n"
            "| Performance | desktop | 90 | 🟢 96 | ▲ 6 |\n\n"
            "### Scores up\n\n"
            "- `https://a.example/`: desktop: Performance ▲ 6 (90 → 96)\n\n"
            "### Scores down\n\n"
            "- `https://a.example/`: mobile: Performance ▼ 10 (80 → 70)\n\n"
            "### New findings\n\n"
            "- `https://a.example/`: axe `label`\n"
            "- `https://a.example/`: desktop: failing check `uses-rel-preconnect` Preconnect\n\n"
            "### No longer measured\n\n"
            "- `https://a.example/b`: desktop: the Lighthouse run failed\n\n");

  // A device the baseline did not measure is said to be new, and nothing of it is shown.
  const std::string fresh = ChangesMarkdown(TwoDevices(true));
  EXPECT_NE(fresh.find("_Compared with the run in `f`._\n\n"
                       "_desktop: new in this run, not compared._\n\n"
                       "_Averages over the page(s) measured in both runs: 2 on mobile._\n\n"),
            std::string::npos)
      << fresh;
  EXPECT_EQ(fresh.find("| desktop |"), std::string::npos) << fresh;
  EXPECT_EQ(fresh.find("Nothing changed"), std::string::npos) << fresh;
}

TEST(ChangesPanel, EachDevicesChangesAreNamedWithItsDevice) {
  const tpl::Value panel = ChangesValue(TwoDevices(false));
  const tpl::Record& r = *panel.get<tpl::Record>();
  auto texts = [&](const char* list, const char* key) {
    std::vector<std::string> out;
    for (const auto& item : *r.Find(list)->get<tpl::List>()) {
      out.push_back(*item.get<tpl::Record>()->Find(key)->get<std::string>());
    }
    return out;
  };
  EXPECT_EQ(texts("Up", "Moves"), std::vector<std::string>{"desktop: Performance ▲ 6 (90 → 96)"});
  EXPECT_EQ(texts("Down", "Moves"), std::vector<std::string>{"mobile: Performance ▼ 10 (80 → 70)"});
  EXPECT_EQ(texts("New", "What"),
            (std::vector<std::string>{"axe label",
                                      "desktop: failing check uses-rel-preconnect: Preconnect"}));
  EXPECT_EQ(texts("Unmeasured", "Why"),
            std::vector<std::string>{"desktop: the Lighthouse run failed"});
  EXPECT_EQ(texts("Averages", "Name"),
            (std::vector<std::string>{"mobile: Performance", "desktop: Performance"}));
  EXPECT_EQ(*r.Find("AveragesNote")->get<std::string>(),
            "Averages over the page(s) measured in both runs: 2 on mobile, 1 on desktop.");

  const tpl::Value fresh = ChangesValue(TwoDevices(true));
  EXPECT_EQ(*fresh.get<tpl::Record>()->Find("AveragesNote")->get<std::string>(),
            "desktop: new in this run, not compared. Averages over the page(s) measured in both "
            "runs: 2 on mobile.");
  EXPECT_FALSE(*fresh.get<tpl::Record>()->Find("Empty")->get<bool>());
  // The PDF's rows say the same.
  bool said = false;
  const tpl::Value rows = ChangeRows(TwoDevices(true));
  for (const auto& row : *rows.get<tpl::List>()) {
    const tpl::Record& cells = *row.get<tpl::Record>();
    said = said || (*cells.Find("Where")->get<std::string>() == "desktop" &&
                    *cells.Find("Change")->get<std::string>() == "new in this run, not compared");
  }
  EXPECT_TRUE(said);
}

TEST(ChangesPanel, OneDeviceTextsStayAsTheyWere) {
  compare::Comparison c = TwoDevices(false);
  c.OtherDevices.clear();
  const tpl::Value panel = ChangesValue(c);
  const tpl::Record& r = *panel.get<tpl::Record>();
  EXPECT_EQ(*r.Find("AveragesNote")->get<std::string>(),
            "Averages over the 2 page(s) measured in both runs.");
  EXPECT_EQ(
      *(*r.Find("Down")->get<tpl::List>())[0].get<tpl::Record>()->Find("Moves")->get<std::string>(),
      "Performance ▼ 10 (80 → 70)");
  compare::Comparison none;
  EXPECT_EQ(*ChangesValue(none).get<tpl::Record>()->Find("AveragesNote")->get<std::string>(), "");
}

TEST(ChangesMarkdown, ARunWithoutAComparableOneSaysSo) {
  EXPECT_EQ(NoComparableRunMarkdown(), std::string("## Changes\n\n_") + kNoComparableRun + "_\n\n");
  EXPECT_NE(std::string(kNoComparableRun).find("No earlier comparable run"), std::string::npos);
}

}  // namespace
}  // namespace kwa::report
