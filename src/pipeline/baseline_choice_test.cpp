#include "pipeline/baseline_choice.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/console.h"
#include "report/results_json.h"
#include "test_support.h"

namespace kwa::pipeline {
namespace {

using kwa::testing::ScratchDir;

/// A report folder of an earlier run of a.example holding a results.json with one page of
/// the given performance score.
std::string EarlierRun(const ScratchDir& root, const std::string& stamp, double perf) {
  report::SiteReport run;
  run.Cfg.AuditDateISO = "2026-12-14T09:30:00+01:00";
  audit::AuditResult page;
  page.URL = "https://a.example/";
  page.Audited = true;
  page.Performance = perf;
  run.Pages = {page};
  return root.Write("a.example_" + stamp + "/results.json", report::ResultsDocument(run).dump());
}

report::SiteReport ThisRun(const ScratchDir& root) {
  report::SiteReport now;
  now.Cfg.Domain = "a.example";
  now.Cfg.Timestamp = "20261215_120000";
  now.Cfg.ReportDir = root.path() + "/a.example_20261215_120000";
  std::filesystem::create_directories(now.Cfg.ReportDir);
  audit::AuditResult page;
  page.URL = "https://a.example/";
  page.Audited = true;
  page.Performance = 0.5;
  now.Pages = {page};
  return now;
}

/// The performance score the baseline had for the page, or -1 when nothing was compared.
int64_t BaselineScore(const std::optional<compare::Comparison>& c) {
  if (!c || c->Pages.empty() || c->Pages[0].Scores.empty()) return -1;
  return c->Pages[0].Scores[0].Before;
}

TEST(CompareWithBaseline, TakesTheNewestEarlierRunWithReadableResults) {
  ScratchDir root;
  EarlierRun(root, "20261213_080000", 0.7);
  EarlierRun(root, "20261214_080000", 0.8);
  root.Write("a.example_20261214_100000/summary.md", "a run without results.json");
  root.Write("a.example_20261214_110000/results.json", "{\"schemaVersion\": 2, \"pages\": []}");
  EarlierRun(root, "20261216_080000", 0.9);  // later than this run
  report::SiteReport now = ThisRun(root);

  console::Capture out;
  auto c = CompareWithBaseline(now, {});
  EXPECT_EQ(BaselineScore(c), 80);
  EXPECT_EQ(c->BaselineFolder, "a.example_20261214_080000");
  // The folder without results is passed over in silence; the unreadable one is named once.
  const std::string text = out.Text();
  EXPECT_EQ(kwa::testing::CountOf(text, "[WARN]"), 1u) << text;
  EXPECT_NE(text.find("Baseline ignored: " + root.path() +
                      "/a.example_20261214_110000/results.json: schema version 2"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Baseline    : a.example_20261214_080000 (2026-12-14 09:30)"),
            std::string::npos)
      << text;
}

TEST(CompareWithBaseline, AnExplicitBaselineWinsAndABadOneIsIgnoredWithOneWarning) {
  ScratchDir root;
  EarlierRun(root, "20261214_080000", 0.8);
  const std::string older =
      std::filesystem::path(EarlierRun(root, "20261201_080000", 0.6)).parent_path().string();
  report::SiteReport now = ThisRun(root);
  {
    console::Capture quiet;
    EXPECT_EQ(BaselineScore(CompareWithBaseline(now, {older, false})), 60);
  }

  console::Capture out;
  EXPECT_FALSE(CompareWithBaseline(now, {root.path() + "/missing", false}));
  EXPECT_EQ(kwa::testing::CountOf(
                out.Text(), "[WARN] Baseline ignored: " + root.path() + "/missing/results.json: "),
            1u)
      << out.Text();
  EXPECT_FALSE(CompareWithBaseline(now, {older, true})) << "--no-baseline turns it off";
}

TEST(CompareWithBaseline, NoEarlierRunNoComparison) {
  ScratchDir root;
  report::SiteReport now = ThisRun(root);
  console::Capture out;
  EXPECT_FALSE(CompareWithBaseline(now, {}));
  EXPECT_EQ(out.Text(), "");
}

TEST(CompareWithBaseline, AnInterruptedRunLosesNoPages) {
  ScratchDir root;
  report::SiteReport before;
  before.Cfg.AuditDateISO = "2026-12-14T09:30:00+01:00";
  before.Pages.resize(2);
  before.Pages[0].URL = "https://a.example/";
  before.Pages[1].URL = "https://a.example/later";
  root.Write("a.example_20261214_080000/results.json", report::ResultsDocument(before).dump());
  report::SiteReport now = ThisRun(root);
  console::Capture quiet;
  auto finished = CompareWithBaseline(now, {});
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->GonePages, std::vector<std::string>{"https://a.example/later"});
  now.Interrupted = true;
  auto stopped = CompareWithBaseline(now, {});
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(stopped->GonePages.empty()) << "the run did not get to that page";
}

}  // namespace
}  // namespace kwa::pipeline
