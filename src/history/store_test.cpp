#include "history/store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "history/schema.h"
#include "platform/deflate.h"
#include "platform/files.h"
#include "search_flow.h"

namespace kwa::history {
namespace {

using platform::SqlValue;

/// The history tests run against SQLite files in a temporary folder; with
/// KWA_TEST_HISTORY_ADDRESS set to a PostgreSQL address they run against that database instead
/// (its tables are dropped before each test).
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::move(*platform::TempDir::Create("kwa-history-"));
    const char* server = std::getenv("KWA_TEST_HISTORY_ADDRESS");
    if (server != nullptr && *server != '\0') {
      address_ = server;
      auto db = Raw();
      ASSERT_TRUE(db);
      ASSERT_TRUE(db->ExecScript(
          "DROP TABLE IF EXISTS meta, runs, pages, lighthouse, tools, site_checks, issues, "
          "findings, flow_steps"));
    } else {
      address_ = "sqlite:" + platform::JoinPath({dir_->Path(), "history.sqlite"});
    }
  }

  bool SQLite() const { return address_.starts_with("sqlite:"); }

  Store Open() {
    auto store = Store::Open(address_);
    EXPECT_TRUE(store) << store.error().Message;
    return std::move(*store);
  }

  /// A second connection to the same database, to look at its rows as they are.
  std::unique_ptr<platform::Database> Raw() {
    auto db = platform::OpenDatabase(*platform::ParseDatabaseAddress(address_));
    EXPECT_TRUE(db) << db.error().Message;
    return db ? std::move(*db) : nullptr;
  }

  int64_t Count(const std::string& sql, const std::vector<SqlValue>& params = {}) {
    auto rows = Raw()->Query(sql, params);
    EXPECT_TRUE(rows) << rows.error().Message;
    return rows ? std::get<int64_t>(rows->at(0).at(0)) : -1;
  }

  /// Rows of any table whose run is gone: a run must go whole.
  int64_t Orphans() {
    int64_t n = 0;
    for (std::string_view table :
         {"pages", "lighthouse", "tools", "site_checks", "issues", "findings", "flow_steps"}) {
      n += Count("SELECT count(*) FROM " + std::string(table) +
                 " WHERE run_id NOT IN (SELECT id FROM runs)");
    }
    return n;
  }

  std::optional<platform::TempDir> dir_;
  std::string address_;
};

audit::AuditResult Page(const std::string& url, double performance) {
  audit::AuditResult p;
  p.URL = url;
  p.Lighthouse.Audited = true;
  p.Lighthouse.Performance = performance;
  p.Lighthouse.SEO = 1.0;
  p.Lighthouse.Accessibility = 0.8;
  p.Lighthouse.BestPractices = audit::NoValue{};
  return p;
}

/// A whole run of a.example with one page per score: the average is their mean.
report::SiteReport Report(const std::string& folder, const std::string& iso,
                          const std::vector<std::pair<std::string, double>>& pages) {
  report::SiteReport r;
  r.Cfg.Domain = "a.example";
  r.Cfg.BaseURL = "https://a.example";
  r.Cfg.ReportDir = "/reports/lighthouse-reports/" + folder;
  r.Cfg.AuditDateISO = iso;
  r.Cfg.Categories = "performance,seo,accessibility,best-practices";
  int64_t sum = 0;
  for (const auto& [url, score] : pages) {
    r.Pages.push_back(Page(url, score));
    sum += static_cast<int64_t>(score * 100);
  }
  r.PlannedPages = pages.size();
  r.Avg.Performance = pages.empty() ? -1 : sum / static_cast<int64_t>(pages.size());
  r.Avg.SEO = 100;
  r.Avg.Accessibility = 80;
  return r;
}

RunMeta Meta(RunKind kind = RunKind::Run, std::string label = "") {
  RunMeta m;
  m.Kind = kind;
  m.Label = std::move(label);
  m.ResultsText = "{\"folder\": \"" + m.Label + "\"}";
  return m;
}

std::vector<std::string> Folders(const std::vector<RunSummary>& runs) {
  std::vector<std::string> out;
  for (const auto& r : runs) out.push_back(r.Folder);
  return out;
}

TEST_F(StoreTest, ATwoPageRunIsWrittenAndReadBack) {
  report::SiteReport r = Report("a_1", "2026-12-15T10:00:00+01:00",
                                {{"https://a.example/", 0.9}, {"https://a.example/b", 0.5}});
  r.Cfg.Runs = 3;
  r.Cfg.LHVersion = "12.8.2\n";
  r.Pages[0].Lighthouse.Runs = {
      {88, 100, 80, std::nullopt}, {90, 100, 80, std::nullopt}, {91, 99, 80, std::nullopt}};
  r.Pages[0].Lighthouse.Metrics.LCP.Value = 2500.5;
  r.Pages[0].Lighthouse.Metrics.CLS.Value = 0.05;
  r.Pages[0].Lighthouse.FailingAudits = {{"image-alt", "Images lack alt"}};
  r.Pages[0].Facts.StatusCode = audit::WholeFact::Of(200);
  r.Pages[0].AxeRun = audit::ToolRun::Ran();
  r.Pages[0].AxeViolations = {{"image-alt", "critical", "Images must have alternate text", 3}};
  r.Pages[0].Pa11yRun = audit::ToolRun::Ran();
  r.Pages[0].Pa11yIssues = {{"WCAG2AA.H37", "error", "Img missing alt"},
                            {"WCAG2AA.H37", "error", "Img missing alt"}};
  r.Pages[0].Pa11yErrors = 2;
  r.Pages[1].AxeRun = audit::ToolRun::Skipped("--skip");
  r.Pages[1].Pa11yRun = audit::ToolRun::Failed("timed out after 120 s");
  r.Pages[1].RedirectedToLogin = true;
  r.Site.Observatory = {"B", "65", ""};
  r.Site.ZAP.Alerts = {{"Medium", "CSP header not set", 4, "10038", {}}};
  r.Site.SiteOne.Error = "the container did not start";
  r.Budget = budget::Outcome{};
  findings::Group g;
  g.Fingerprint = "0123456789abcdef";
  g.Key = "a11y:image-alt";
  g.Title = "Images lack alt";
  g.Category = findings::Area::Accessibility;
  g.Level = findings::Severity::Critical;
  g.Pages = {"https://a.example/"};
  g.State = findings::Status::New;
  r.Findings.Groups = {g};
  RunMeta meta = Meta(RunKind::Run, "v1.0");
  meta.Rev = {"0123456789", "main"};

  Store store = Open();
  ASSERT_TRUE(store.Write(r, meta));

  auto runs = store.Runs("", 10);
  ASSERT_TRUE(runs) << runs.error().Message;
  ASSERT_EQ(runs->size(), 1u);
  const RunSummary& s = runs->front();
  EXPECT_EQ(s.Site, "a.example");
  EXPECT_EQ(s.Folder, "a_1");
  EXPECT_EQ(s.Date, "2026-12-15T10:00:00+01:00");
  EXPECT_EQ(s.Kind, RunKind::Run);
  EXPECT_FALSE(s.Interrupted);
  EXPECT_EQ(s.Runs, 3);
  EXPECT_EQ(s.Label, "v1.0");
  EXPECT_EQ(s.Commit, "0123456789");
  EXPECT_EQ(s.Branch, "main");
  EXPECT_EQ(s.LighthouseVersion, "12.8.2");
  EXPECT_EQ(s.Averages, (report::CategoryValues{70, 100, 80, std::nullopt}));
  EXPECT_EQ(s.PagesPlanned, 2);
  EXPECT_EQ(s.PagesAudited, 1);  // the login page is left out
  EXPECT_EQ(s.Budget, "passed");

  auto db = Raw();
  auto lh = db->Query(
      "SELECT position, device, run_index, performance, best_practices, lcp, cls FROM lighthouse "
      "ORDER BY position, run_index");
  ASSERT_TRUE(lh) << lh.error().Message;
  ASSERT_EQ(lh->size(), 5u);  // page 0: shown + 3 runs; page 1: shown
  EXPECT_EQ((*lh)[0], (platform::SqlRow{int64_t{0}, std::string("mobile"), int64_t{0}, int64_t{90},
                                        SqlValue(), 2500.5, 0.05}));
  EXPECT_EQ((*lh)[3][2], SqlValue(int64_t{3}));
  EXPECT_EQ((*lh)[3][3], SqlValue(int64_t{91}));
  EXPECT_EQ((*lh)[3][5], SqlValue());  // only the shown run carries metrics
  EXPECT_EQ((*lh)[4][0], SqlValue(int64_t{1}));

  auto pages = db->Query("SELECT position, url, login, status_code FROM pages ORDER BY position");
  ASSERT_TRUE(pages);
  EXPECT_EQ(*pages, (std::vector<platform::SqlRow>{
                        {int64_t{0}, std::string("https://a.example/"), int64_t{0}, int64_t{200}},
                        {int64_t{1}, std::string("https://a.example/b"), int64_t{1}, SqlValue()}}));

  auto tools = db->Query(
      "SELECT position, tool, state, reason, found FROM tools ORDER BY "
      "position, tool");
  ASSERT_TRUE(tools);
  ASSERT_EQ(tools->size(), 6u);
  EXPECT_EQ((*tools)[0], (platform::SqlRow{int64_t{0}, std::string("axe"), std::string("ran"),
                                           std::string(""), int64_t{1}}));
  EXPECT_EQ((*tools)[1][4], SqlValue(int64_t{2}));  // pa11y's errors
  EXPECT_EQ((*tools)[3], (platform::SqlRow{int64_t{1}, std::string("axe"), std::string("skipped"),
                                           std::string("--skip"), SqlValue()}));
  EXPECT_EQ((*tools)[4][2], SqlValue(std::string("failed")));

  auto checks = db->Query("SELECT tool, state, grade, found FROM site_checks ORDER BY tool");
  ASSERT_TRUE(checks);
  EXPECT_EQ(*checks,
            (std::vector<platform::SqlRow>{
                {std::string("observatory"), std::string("ran"), std::string("B"), SqlValue()},
                {std::string("siteone"), std::string("failed"), SqlValue(), SqlValue()},
                {std::string("zap"), std::string("ran"), SqlValue(), int64_t{1}}}));

  auto issues = db->Query(
      "SELECT position, tool, rule, level, count FROM issues ORDER BY "
      "position, item");
  ASSERT_TRUE(issues);
  EXPECT_EQ(*issues, (std::vector<platform::SqlRow>{
                         {int64_t{-1}, std::string("zap"), std::string("10038"),
                          std::string("Medium"), int64_t{4}},
                         {int64_t{0}, std::string("lighthouse"), std::string("image-alt"),
                          std::string(""), int64_t{1}},
                         {int64_t{0}, std::string("axe"), std::string("image-alt"),
                          std::string("critical"), int64_t{3}},
                         {int64_t{0}, std::string("pa11y"), std::string("WCAG2AA.H37"),
                          std::string("error"), int64_t{2}}}));

  auto groups = db->Query(
      "SELECT fingerprint, key, level, area, pages, status, waived FROM "
      "findings");
  ASSERT_TRUE(groups);
  EXPECT_EQ(*groups, (std::vector<platform::SqlRow>{
                         {std::string("0123456789abcdef"), std::string("a11y:image-alt"),
                          std::string("critical"), std::string("accessibility"), int64_t{1},
                          std::string("new"), int64_t{0}}}));

  auto earlier = store.EarlierRuns("a.example", "2026-12-16T00:00:00Z", "a_2");
  ASSERT_TRUE(earlier) << earlier.error().Message;
  ASSERT_EQ(earlier->size(), 1u);
  EXPECT_EQ(earlier->front().Folder, "a_1");
  EXPECT_EQ(store.ResultsOf(earlier->front().Id), meta.ResultsText);
}

/// Each device's runs are rows of their own device, in the run's order; a device not measured
/// on a page has none; the run's averages (the trend) stay the first device's.
TEST_F(StoreTest, EachDeviceOfATwoDeviceRunHasItsOwnRows) {
  report::SiteReport r = Report("d_1", "2026-12-15T10:00:00Z",
                                {{"https://a.example/", 0.9}, {"https://a.example/b", 0.5}});
  r.Cfg.Preset = "desktop,mobile";
  r.Cfg.Runs = 2;
  for (auto& page : r.Pages) {
    page.Lighthouse.Device = config::Device::Desktop;
    page.Lighthouse.Runs = {{80, 100, 80, std::nullopt}, {90, 100, 80, std::nullopt}};
    audit::LighthouseRun mobile = page.Lighthouse;
    mobile.Device = config::Device::Mobile;
    mobile.Performance = 0.3;
    mobile.Runs = {{30, 90, 70, std::nullopt}, {31, 90, 70, std::nullopt}};
    page.OtherDevices = {mobile};
  }
  r.Pages[1].OtherDevices[0].Audited = false;  // failed on mobile
  Store store = Open();
  ASSERT_TRUE(store.Write(r, Meta()));

  auto lh = Raw()->Query(
      "SELECT position, device, run_index, performance FROM lighthouse "
      "ORDER BY position, device, run_index");
  ASSERT_TRUE(lh) << lh.error().Message;
  auto row = [](int64_t position, const char* device, int64_t index, int64_t perf) {
    return platform::SqlRow{position, std::string(device), index, perf};
  };
  EXPECT_EQ(*lh,
            (std::vector<platform::SqlRow>{
                row(0, "desktop", 0, 90), row(0, "desktop", 1, 80), row(0, "desktop", 2, 90),
                row(0, "mobile", 0, 30), row(0, "mobile", 1, 30), row(0, "mobile", 2, 31),
                row(1, "desktop", 0, 50), row(1, "desktop", 1, 80), row(1, "desktop", 2, 90)}));
  auto runs = store.Runs("", 1);
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 1u);
  EXPECT_EQ(runs->front().Averages[0], 70) << "the first device's averages";
  EXPECT_EQ(runs->front().Preset, "desktop,mobile");

  // The next run's page trend reads the first device's stored values.
  auto next = Report("d_2", "2026-12-16T10:00:00Z", {{"https://a.example/", 0.8}});
  next.Cfg.Preset = "desktop,mobile";
  auto trend = store.TrendOf(next);
  ASSERT_TRUE(trend) << trend.error().Message;
  const auto& home = trend->Pages["https://a.example/"];
  ASSERT_EQ(home.size(), 2u);
  EXPECT_EQ(home[0][0], 90);
  EXPECT_EQ(home[1][0], 80);
}

TEST_F(StoreTest, TheSameFolderWrittenAgainReplacesItsRun) {
  Store store = Open();
  const auto first = Report("a_1", "2026-12-15T10:00:00Z",
                            {{"https://a.example/", 0.9}, {"https://a.example/b", 0.5}});
  ASSERT_TRUE(store.Write(first, Meta(RunKind::Run, "interrupted")));
  ASSERT_TRUE(
      store.Write(Report("a_0", "2026-12-14T10:00:00Z", {{"https://a.example/", 0.4}}), Meta()));
  auto resumed = Report("a_1", "2026-12-15T10:00:00Z", {{"https://a.example/c", 0.6}});
  ASSERT_TRUE(store.Write(resumed, Meta(RunKind::Resumed, "resumed")));

  auto runs = store.Runs("a.example", 0);
  ASSERT_TRUE(runs);
  EXPECT_EQ(Folders(*runs), (std::vector<std::string>{"a_1", "a_0"}));
  EXPECT_EQ(runs->front().Kind, RunKind::Resumed);
  EXPECT_EQ(runs->front().Label, "resumed");
  EXPECT_EQ(Count("SELECT count(*) FROM pages"), 2);
  EXPECT_EQ(Count("SELECT count(*) FROM pages WHERE url = ?", {std::string("https://a.example/b")}),
            0);
  EXPECT_EQ(Orphans(), 0);
  // Another site may have a folder of the same name.
  auto other = Report("a_1", "2026-12-15T10:00:00Z", {{"https://b.example/", 0.9}});
  other.Cfg.Domain = "b.example";
  ASSERT_TRUE(store.Write(other, Meta()));
  EXPECT_EQ(Count("SELECT count(*) FROM runs"), 3);
}

TEST_F(StoreTest, FlowStepsAreWrittenWithTheirRunAndGoWithIt) {
  Store store = Open();
  auto withFlow = Report("a_1", "2026-12-15T10:00:00Z", {{"https://a.example/", 0.9}});
  withFlow.Flows = {
      kwa::testing::SearchFlow({kwa::testing::SearchReplay(config::Device::Mobile, 420)})};
  ASSERT_TRUE(store.Write(withFlow, Meta()));
  auto rows = Raw()->Query(
      "SELECT f.file, f.title, f.device, f.step, f.mode, f.state, f.performance, f.inp, f.tbt "
      "FROM flow_steps f JOIN runs r ON r.id = f.run_id WHERE r.folder = ? ORDER BY f.step",
      {std::string("a_1")});
  ASSERT_TRUE(rows) << rows.error().Message;
  ASSERT_EQ(rows->size(), 4u);
  EXPECT_EQ(rows->at(1),
            (platform::SqlRow{std::string("search.json"), std::string("Search"),
                              std::string("mobile"), int64_t{2}, std::string("timespan"),
                              std::string("measured"), int64_t{70}, 180.0, 420.0}));
  // The same folder written again without the flow: its steps go with the run replaced.
  ASSERT_TRUE(store.Write(Report("a_1", "2026-12-15T10:00:00Z", {{"https://a.example/", 0.9}}),
                          Meta(RunKind::Resumed)));
  EXPECT_EQ(Count("SELECT count(*) FROM flow_steps"), 0);
  EXPECT_EQ(Orphans(), 0);
}

TEST_F(StoreTest, RetentionKeepsTheNewestWholeRunsOfTheSiteAndPreset) {
  Store store = Open();
  auto write = [&](const std::string& folder, const std::string& iso, RunKind kind,
                   const std::string& preset = "mobile", int64_t keep = 0) {
    auto r = Report(folder, iso, {{"https://a.example/", 0.5}});
    r.Cfg.Preset = preset;
    if (kind == RunKind::Slice) r.ShardCount = 2;
    ASSERT_TRUE(store.Write(r, Meta(kind), keep));
  };
  write("w1", "2026-12-01T10:00:00Z", RunKind::Run);
  write("s1", "2026-12-01T09:00:00Z", RunKind::Slice);
  write("w2", "2026-12-02T10:00:00+05:00", RunKind::Merged);
  write("s2", "2026-12-02T06:00:00Z", RunKind::Slice);  // after w2 (05:00 UTC)
  write("d1", "2026-11-01T10:00:00Z", RunKind::Run, "desktop");
  write("w3", "2026-12-03T10:00:00Z", RunKind::Resumed);
  write("s3", "2026-12-02T13:00:00Z", RunKind::Slice);
  EXPECT_EQ(Count("SELECT count(*) FROM runs"), 7);
  // Written last, but dated between w2 and w3: the order is by date.
  write("w4", "2026-12-02T12:00:00Z", RunKind::Run, "mobile", 2);

  auto runs = store.Runs("", 0);
  ASSERT_TRUE(runs);
  EXPECT_EQ(Folders(*runs), (std::vector<std::string>{"w3", "w4", "d1"}));
  auto left = Raw()->Query("SELECT folder FROM runs WHERE kind = 'slice'");
  ASSERT_TRUE(left);
  // The slices older than w4, the oldest kept, went with w1 and w2; s3 is newer.
  EXPECT_EQ(*left, (std::vector<platform::SqlRow>{{std::string("s3")}}));
  EXPECT_EQ(Orphans(), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM pages"), 4);
}

TEST_F(StoreTest, SlicesAndInterruptedRunsAreNeitherTrendsNorBaselines) {
  Store store = Open();
  auto slice = Report("slice", "2026-12-03T10:00:00Z", {{"https://a.example/", 0.1}});
  slice.ShardIndex = 2;
  slice.ShardCount = 3;
  ASSERT_TRUE(store.Write(slice, Meta(RunKind::Slice)));
  auto stopped = Report("stopped", "2026-12-04T10:00:00Z", {{"https://a.example/", 0.2}});
  stopped.Interrupted = true;
  ASSERT_TRUE(store.Write(stopped, Meta()));
  ASSERT_TRUE(store.Write(Report("whole", "2026-12-02T10:00:00Z", {{"https://a.example/", 0.3}}),
                          Meta(RunKind::Merged)));

  const auto now = Report("now", "2026-12-05T10:00:00Z", {{"https://a.example/", 0.5}});
  auto trend = store.TrendOf(now);
  ASSERT_TRUE(trend) << trend.error().Message;
  ASSERT_EQ(trend->Runs.size(), 2u);
  EXPECT_EQ(trend->Runs[0].Averages[0], 30);
  EXPECT_EQ(trend->Runs[1].Averages[0], 50);
  auto candidates = store.EarlierRuns("a.example", "2026-12-05T10:00:00Z", "now");
  ASSERT_TRUE(candidates);
  ASSERT_EQ(candidates->size(), 1u);
  EXPECT_EQ(candidates->front().Folder, "whole");
  // The listing shows the interrupted run, marked, but never a slice.
  auto runs = store.Runs("a.example", 5);
  ASSERT_TRUE(runs);
  EXPECT_EQ(Folders(*runs), (std::vector<std::string>{"stopped", "whole"}));
  EXPECT_TRUE(runs->front().Interrupted);
}

TEST_F(StoreTest, ATrendAlignsEachPageWithTheRunsAndLeavesGapsEmpty) {
  Store store = Open();
  const std::string home = "https://a.example/", b = "https://a.example/b";
  auto first = Report("r1", "2026-12-01T10:00:00Z", {{home, 0.5}, {b, 0.6}});
  ASSERT_TRUE(store.Write(first, Meta(RunKind::Run, "v1")));
  RunMeta second = Meta();
  second.Rev.Commit = "abcdef0123456";
  ASSERT_TRUE(store.Write(Report("r2", "2026-12-02T10:00:00Z", {{home, 0.7}}), second));
  auto desktop = Report("d", "2026-12-02T11:00:00Z", {{home, 0.99}, {b, 0.99}});
  desktop.Cfg.Preset = "desktop";
  ASSERT_TRUE(store.Write(desktop, Meta()));
  auto other = Report("o", "2026-12-02T11:00:00Z", {{home, 0.01}});
  other.Cfg.Domain = "b.example";
  ASSERT_TRUE(store.Write(other, Meta()));
  // Dated after this run, and this run's own folder written before: neither is earlier.
  ASSERT_TRUE(store.Write(Report("later", "2026-12-09T10:00:00Z", {{home, 0.1}}), Meta()));
  ASSERT_TRUE(store.Write(Report("now", "2026-12-03T10:00:00+02:00", {{home, 0.1}}), Meta()));

  auto now = Report("now", "2026-12-03T10:00:00+02:00", {{b, 0.8}, {home, 0.9}});
  now.Pages.push_back(audit::AuditResult{.URL = "https://a.example/new"});  // not read
  RunMeta meta = Meta(RunKind::Run, "");
  meta.Rev.Commit = "fedcba9876";
  auto trend = store.TrendOf(now, meta);
  ASSERT_TRUE(trend) << trend.error().Message;
  EXPECT_TRUE(trend->Drawn());
  EXPECT_EQ(trend->Source, address_);
  ASSERT_EQ(trend->Runs.size(), 3u);
  EXPECT_EQ(trend->Runs[0].Name, "v1");
  EXPECT_EQ(trend->Runs[1].Name, "abcdef0");
  EXPECT_EQ(trend->Runs[2].Name, "fedcba9");
  EXPECT_EQ(trend->Runs[0].Date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(trend->Runs[1].Averages, (report::CategoryValues{70, 100, 80, std::nullopt}));
  EXPECT_EQ(trend->Runs[2].Averages[0], 85);

  using V = report::CategoryValues;
  ASSERT_EQ(trend->Pages.size(), 3u);
  EXPECT_EQ(trend->Pages[home], (std::vector<V>{{50, 100, 80, std::nullopt},
                                                {70, 100, 80, std::nullopt},
                                                {90, 100, 80, std::nullopt}}));
  EXPECT_EQ(trend->Pages[b],
            (std::vector<V>{{60, 100, 80, std::nullopt}, V{}, {80, 100, 80, std::nullopt}}));
  EXPECT_EQ(trend->Pages["https://a.example/new"], (std::vector<V>{V{}, V{}, V{}}));

  // At most `last` earlier runs, the newest of them; without a store's name, the date names it.
  auto shorter = store.TrendOf(now, 1);
  ASSERT_TRUE(shorter);
  ASSERT_EQ(shorter->Runs.size(), 2u);
  EXPECT_EQ(shorter->Runs[0].Name, "abcdef0");
  EXPECT_EQ(shorter->Runs[1].Name, "12-03 10:00");
  EXPECT_EQ(shorter->Pages[b], (std::vector<V>{V{}, {80, 100, 80, std::nullopt}}));

  auto alone = Report("first", "2026-11-01T10:00:00Z", {{home, 0.9}});
  auto single = store.TrendOf(alone);
  ASSERT_TRUE(single);
  EXPECT_FALSE(single->Drawn());
}

TEST_F(StoreTest, RunsListsTheLastOfEachSiteAndTheOneBefore) {
  Store store = Open();
  for (int day = 1; day <= 4; ++day) {
    ASSERT_TRUE(store.Write(
        Report("a" + std::to_string(day), "2026-12-0" + std::to_string(day) + "T10:00:00Z",
               {{"https://a.example/", 0.5}}),
        Meta()));
  }
  auto b = Report("b1", "2026-12-01T10:00:00Z", {{"https://b.example/", 0.5}});
  b.Cfg.Domain = "b.example";
  ASSERT_TRUE(store.Write(b, Meta()));
  auto c = Report("c1", "2026-12-01T10:00:00Z", {{"https://0.example/", 0.5}});
  c.Cfg.Domain = "0.example";
  ASSERT_TRUE(store.Write(c, Meta()));

  auto two = store.Runs("", 2);
  ASSERT_TRUE(two);
  EXPECT_EQ(Folders(*two), (std::vector<std::string>{"c1", "a4", "a3", "a2", "b1"}));
  auto one = store.Runs("a.example", 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(Folders(*one), (std::vector<std::string>{"a4", "a3"}));
  auto none = store.Runs("nothing.example", 3);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(StoreTest, OpeningMakesTheFolderAndTheSchemaOnce) {
  if (!SQLite()) GTEST_SKIP() << "a file store only";
  const std::string path = platform::JoinPath({dir_->Path(), "a", "b", "history.sqlite"});
  {
    auto store = Store::Open("sqlite:" + path);
    ASSERT_TRUE(store) << store.error().Message;
    EXPECT_EQ(store->Shown(), "sqlite:" + path);
    ASSERT_TRUE(store->Write(Report("r", "2026-12-01T10:00:00Z", {}), Meta()));
  }
  auto again = Store::Open("sqlite:" + path);
  ASSERT_TRUE(again) << again.error().Message;
  auto runs = again->Runs("", 0);
  ASSERT_TRUE(runs);
  EXPECT_EQ(runs->size(), 1u);
  // No page: no performance average, stored as none rather than -1.
  EXPECT_EQ(runs->front().Averages, (report::CategoryValues{std::nullopt, 100, 80, std::nullopt}));
}

TEST_F(StoreTest, AStoreOfANewerSchemaIsRefused) {
  { Open(); }
  ASSERT_TRUE(Raw()->Exec("UPDATE meta SET value = ? WHERE name = 'schema'",
                          {SqlValue(kSchemaVersion + 1)}));
  auto refused = Store::Open(address_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message,
            "history store " + platform::ParseDatabaseAddress(address_)->Shown +
                " has schema version " + std::to_string(kSchemaVersion + 1) +
                "; this program knows up to " + std::to_string(kSchemaVersion) +
                " (written by a newer "
                "korvane-web-audit)");
}

TEST_F(StoreTest, ALockedStoreGivesAnErrorAndKeepsItsRuns) {
  if (!SQLite()) GTEST_SKIP() << "SQLite's write lock";
  { Open(); }
  auto holder = Raw();
  ASSERT_TRUE(holder->Begin());
  platform::OpenOptions quick;
  quick.BusyTimeout = std::chrono::milliseconds(50);
  auto store = Store::Open(address_, quick);
  ASSERT_TRUE(store) << store.error().Message;  // a current store is read without the lock
  const auto r = Report("r", "2026-12-01T10:00:00Z", {{"https://a.example/", 0.5}});
  auto locked = store->Write(r, Meta());
  ASSERT_FALSE(locked);
  EXPECT_NE(locked.error().Message.find("locked"), std::string::npos) << locked.error().Message;
  holder->Rollback();
  ASSERT_TRUE(store->Write(r, Meta()));
  EXPECT_EQ(Count("SELECT count(*) FROM runs"), 1);
}

TEST_F(StoreTest, AFileThatIsNoDatabaseIsRefused) {
  if (!SQLite()) GTEST_SKIP() << "a file store only";
  const std::string path = platform::JoinPath({dir_->Path(), "notes.sqlite"});
  ASSERT_TRUE(platform::WriteFile(path, std::string(4096, 'x')));
  auto refused = Store::Open("sqlite:" + path);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().Message.find("not a database"), std::string::npos)
      << refused.error().Message;
  EXPECT_EQ(*platform::ReadFile(path), std::string(4096, 'x'));
}

/// Runs `body` as an unprivileged user when the tests run as root (who may write any file),
/// so that file permissions hold; as it is otherwise.
template <class F>
void WithoutPrivileges(F body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  ASSERT_EQ(::setegid(65534), 0);
  ASSERT_EQ(::seteuid(65534), 0);
  body();
  ASSERT_EQ(::seteuid(0), 0);
  ASSERT_EQ(::setegid(0), 0);
}

TEST_F(StoreTest, AReadOnlyStoreGivesAnErrorAndIsLeftAsItWas) {
  if (!SQLite()) GTEST_SKIP() << "a file store only";
  const std::string folder = platform::JoinPath({dir_->Path(), "ro"});
  const std::string path = platform::JoinPath({folder, "history.sqlite"});
  address_ = "sqlite:" + path;
  {
    auto store = Store::Open("sqlite:" + path);
    ASSERT_TRUE(store) << store.error().Message;
    ASSERT_TRUE(store->Write(Report("r1", "2026-12-01T10:00:00Z", {}), Meta()));
  }
  ASSERT_EQ(::chmod(dir_->Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  std::string why;
  WithoutPrivileges([&] {
    auto store = Store::Open("sqlite:" + path);
    if (!store) {
      why = store.error().Message;
      return;
    }
    auto written = store->Write(Report("r2", "2026-12-02T10:00:00Z", {}), Meta());
    why = written ? "" : written.error().Message;
  });
  EXPECT_NE(why, "") << "the read-only store took the run";
  EXPECT_NE(why.find(path), std::string::npos) << why;
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM runs"), 1);
}

TEST_F(StoreTest, WritersOpeningANewStoreTogetherAllGetTheirRunIn) {
  // Shards side by side: each makes or migrates the store and writes, taking turns at the lock.
  constexpr int kWriters = 4;
  std::vector<std::string> errors(kWriters);
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      auto store = Store::Open(address_);
      if (!store) {
        errors[static_cast<size_t>(i)] = store.error().Message;
        return;
      }
      auto r =
          Report("w" + std::to_string(i), "2026-12-01T10:00:00Z", {{"https://a.example/", 0.5}});
      if (auto written = store->Write(r, Meta()); !written) {
        errors[static_cast<size_t>(i)] = written.error().Message;
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(errors, std::vector<std::string>(kWriters));
  EXPECT_EQ(Count("SELECT count(*) FROM runs"), kWriters);
  EXPECT_EQ(Count("SELECT count(*) FROM meta"), 1);
}

}  // namespace
}  // namespace kwa::history
