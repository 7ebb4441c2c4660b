#include "history/rows.h"

#include <gtest/gtest.h>

#include "search_flow.h"

namespace kwa::history {
namespace {

TEST(EpochOf, ReadsTheOffsetSoZonesOrderAlike) {
  struct Case {
    const char* iso;
    std::optional<int64_t> epoch;
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T01:00:00+01:00", 0},
      {"1969-12-31T19:00:00-0500", 0},
      {"2026-12-15T10:11:12+01:00", 1797325872},
      {"2026-12-15T09:11:12Z", 1797325872},
      {"2026-12-15T09:11:12.250Z", 1797325872},
      {"2026-12-15T09:11Z", 1797325860},
      {"2024-02-29T00:00:00Z", 1709164800},  // a leap day
      {"2026-12-15 09:11:12+00:00", 1797325872},
      {"", std::nullopt},
      {"2026-12-15", std::nullopt},
      {"2026-13-15T09:11:12Z", std::nullopt},
      {"2026-12-15T09:11:12", std::nullopt},  // no offset: no moment
      {"2026-12-15T09:11:12+1", std::nullopt},
      {"2026-12-15T09:11:12+01:00x", std::nullopt},
      {"20x6-12-15T09:11:12Z", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iso);
    EXPECT_EQ(EpochOf(c.iso), c.epoch);
  }
}

TEST(FolderName, IsThePathsLastElement) {
  EXPECT_EQ(FolderName("/x/lighthouse-reports/a.example_20261215_101112"),
            "a.example_20261215_101112");
  EXPECT_EQ(FolderName("lighthouse-reports/b_1/"), "b_1");
  EXPECT_EQ(FolderName("c_2"), "c_2");
}

TEST(BudgetOutcomeName, NamesEachOutcome) {
  EXPECT_EQ(BudgetOutcomeName(std::nullopt), std::nullopt);
  budget::Outcome clean;
  EXPECT_EQ(BudgetOutcomeName(clean), "passed");
  budget::Outcome warned;
  warned.Assertions.push_back({.Page = std::nullopt,
                               .Rule = 1,
                               .Key = "minScore.seo",
                               .Limit = 90.0,
                               .Actual = 80.0,
                               .Severity = budget::Level::Warn,
                               .Passed = false});
  EXPECT_EQ(BudgetOutcomeName(warned), "incomplete");
  budget::Outcome failed = warned;
  failed.Assertions[0].Severity = budget::Level::Error;
  EXPECT_EQ(BudgetOutcomeName(failed), "failed");
  budget::Outcome notAudited;
  notAudited.NotAudited = "the site did not answer";
  EXPECT_EQ(BudgetOutcomeName(notAudited), "not-audited");
}

TEST(PagesAudited, CountsScoredPagesButNotLoginPages) {
  report::SiteReport report;
  audit::AuditResult scored;
  scored.Lighthouse.Audited = true;
  scored.Lighthouse.SEO = 0.9;
  audit::AuditResult login = scored;
  login.RedirectedToLogin = true;
  audit::AuditResult unscored;
  unscored.Lighthouse.Audited = true;  // read, but every category null
  unscored.Lighthouse.Performance = audit::NoValue{};
  unscored.Lighthouse.SEO = audit::NoValue{};
  unscored.Lighthouse.Accessibility = audit::NoValue{};
  unscored.Lighthouse.BestPractices = audit::NoValue{};
  audit::AuditResult notRead;
  report.Pages = {scored, login, unscored, notRead, scored};
  EXPECT_EQ(PagesAudited(report), 2);
}

TEST(RowsOf, AnAverageOfNoPageIsNullAndTheResultsAreCompressed) {
  report::SiteReport report;
  report.Cfg.Domain = "a.example";
  report.Cfg.ReportDir = "/r/a.example_1";
  report.Cfg.AuditDateISO = "not a date";
  report.Avg = {.Performance = 90, .SEO = -1, .Accessibility = 0, .BestPractices = -1};
  RunMeta meta;
  meta.ResultsText = std::string(5000, '{');
  const RunRows rows = RowsOf(report, meta, 1234);
  ASSERT_EQ(rows.Run.size(), 27u);
  EXPECT_EQ(rows.Run[2], platform::SqlValue(std::string("a.example_1")));
  EXPECT_EQ(rows.Run[4], platform::SqlValue(int64_t{1234}));  // no date: the time of writing
  EXPECT_EQ(rows.Run[20], platform::SqlValue(int64_t{90}));
  EXPECT_EQ(rows.Run[21], platform::SqlValue());
  EXPECT_EQ(rows.Run[22], platform::SqlValue(int64_t{0}));
  const auto& blob = std::get<platform::Blob>(rows.Run[26]);
  EXPECT_LT(blob.Bytes.size(), 200u);
  ASSERT_EQ(rows.Children.size(), std::size(kChildTables));
  for (size_t i = 0; i < rows.Children.size(); ++i)
    EXPECT_EQ(rows.Children[i].Table, kChildTables[i]);
}

TEST(RowsOf, EachFlowStepOnEachDeviceKeepsWhatItsModeMeasures) {
  using config::Device;
  using platform::SqlRow;
  using platform::SqlValue;
  audit::FlowRun desktop = kwa::testing::SearchReplay(Device::Desktop, 90);
  // The replay failed in the timespan: no value of it or of the steps after it is kept,
  // whatever their records hold.
  desktop.Steps[1].State = audit::FlowStepState::Failed;
  desktop.Steps[1].Reason = "no element matches #q";
  desktop.Steps[2].State = audit::FlowStepState::NotRun;
  desktop.Steps[3].State = audit::FlowStepState::NotRun;
  report::SiteReport report;
  report.Flows = {
      kwa::testing::SearchFlow({kwa::testing::SearchReplay(Device::Mobile, 420), desktop})};
  const RunRows rows = RowsOf(report, RunMeta{}, 1234);
  ASSERT_EQ(rows.Children.size(), std::size(kChildTables));
  const TableRows& steps = rows.Children.back();
  ASSERT_EQ(steps.Table, "flow_steps");
  const SqlValue null;
  auto i = [](int64_t v) { return SqlValue(v); };
  auto d = [](double v) { return SqlValue(v); };
  auto t = [](const char* v) { return SqlValue(std::string(v)); };
  auto head = [&](const char* device, int64_t step, const char* mode, const char* state,
                  const char* reason) {
    return SqlRow{i(0),    i(0),    t("search.json"), t("Search"), t(device),
                  i(step), t(mode), t(state),         t(reason)};
  };
  auto row = [](SqlRow h, std::vector<SqlValue> values) {
    h.insert(h.end(), values.begin(), values.end());
    return h;
  };
  // performance, seo, accessibility, best_practices, inp, cls, tbt, lcp
  EXPECT_EQ(steps.Rows, (std::vector<SqlRow>{
                            row(head("mobile", 1, "navigation", "measured", ""),
                                {i(90), i(92), i(95), i(100), null, d(0.01), d(150), d(2100)}),
                            row(head("mobile", 2, "timespan", "measured", ""),
                                {i(70), null, null, null, d(180), d(0.2), d(420), null}),
                            row(head("mobile", 3, "navigation", "measured", ""),
                                {i(90), i(92), i(95), i(100), null, d(0.01), d(150), d(2100)}),
                            row(head("mobile", 4, "snapshot", "measured", ""),
                                {null, i(90), i(85), i(96), null, null, null, null}),
                            row(head("desktop", 1, "navigation", "measured", ""),
                                {i(90), i(92), i(95), i(100), null, d(0.01), d(150), d(2100)}),
                            row(head("desktop", 2, "timespan", "failed", "no element matches #q"),
                                {null, null, null, null, null, null, null, null}),
                            row(head("desktop", 3, "navigation", "not run", ""),
                                {null, null, null, null, null, null, null, null}),
                            row(head("desktop", 4, "snapshot", "not run", ""),
                                {null, null, null, null, null, null, null, null}),
                        }));
  // A run without flows has none.
  EXPECT_TRUE(RowsOf(report::SiteReport{}, RunMeta{}, 1).Children.back().Rows.empty());
}

}  // namespace
}  // namespace kwa::history
