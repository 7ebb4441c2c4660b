#include <gtest/gtest.h>

#include "compare/comparison.h"
#include "flow_support.h"
#include "history/store.h"
#include "platform/files.h"
#include "report/results_json.h"

namespace kwa::history {
namespace {

using config::Device;

/// A whole two-device run of a.example in `folder` whose shop flow scored `performance`.
report::SiteReport RunWithFlow(const std::string& folder, const std::string& iso,
                               std::vector<audit::FlowRun> runs) {
  report::SiteReport r;
  r.Cfg.Domain = "a.example";
  r.Cfg.BaseURL = "https://a.example";
  r.Cfg.ReportDir = "/reports/lighthouse-reports/" + folder;
  r.Cfg.AuditDateISO = iso;
  r.Cfg.Preset = "mobile,desktop";
  r.Cfg.Categories = "performance,seo,accessibility,best-practices";
  r.Flows = {testing::Flow(testing::ShopRecording(), std::move(runs))};
  return r;
}

/// A CI job starts from a clean folder: the baseline is the run the history store kept, read
/// back from its stored results.json through the same reader as a report folder's. Its flows
/// come back with it and are compared flow by flow, device by device, step by step.
TEST(StoreFlows, ARunReadBackFromTheHistoryIsComparedFlowByFlow) {
  auto dir = platform::TempDir::Create("kwa-history-flows-");
  ASSERT_TRUE(dir);
  auto store = Store::Open("sqlite:" + platform::JoinPath({dir->Path(), "history.sqlite"}));
  ASSERT_TRUE(store) << store.error().Message;
  const auto shop = testing::ShopRecording();

  const report::SiteReport before = RunWithFlow("a.example_20261214_093000", "2026-12-14T09:30:00Z",
                                                {testing::MeasuredRun(shop, Device::Mobile, 0.6),
                                                 testing::MeasuredRun(shop, Device::Desktop, 0.9)});
  RunMeta meta;
  meta.ResultsText = report::ResultsText(before);
  ASSERT_TRUE(store->Write(before, meta));

  auto earlier = store->EarlierRuns("a.example", "2026-12-15T09:30:00Z", "now");
  ASSERT_TRUE(earlier) << earlier.error().Message;
  ASSERT_EQ(earlier->size(), 1u);
  auto text = store->ResultsOf(earlier->front().Id);
  ASSERT_TRUE(text) << text.error().Message;
  auto baseline = compare::ParseBaseline(*text, earlier->front().Folder);
  ASSERT_TRUE(baseline) << baseline.error().Message;
  ASSERT_EQ(baseline->Flows.size(), 1u);

  const report::SiteReport now =
      RunWithFlow("now", "2026-12-15T09:30:00Z",
                  {testing::MeasuredRun(shop, Device::Mobile, 0.7),
                   testing::FailedRun(shop, Device::Desktop, 0.9, 4, "no element matches #q")});
  const compare::Comparison c = compare::Compare(
      *baseline,
      {.Pages = &now.Pages, .Devices = {Device::Mobile, Device::Desktop}, .Flows = &now.Flows});
  ASSERT_EQ(c.Flows.size(), 1u);
  const compare::FlowChange& flow = c.Flows[0];
  EXPECT_EQ(flow.Presence, compare::FlowPresence::Compared);
  ASSERT_EQ(flow.Runs.size(), 2u);
  const compare::FlowRunChange& mobile = flow.Runs[0];
  ASSERT_EQ(mobile.Steps.size(), 5u);
  ASSERT_EQ(mobile.Steps[2].Outcome, compare::FlowStepOutcome::Compared);
  ASSERT_EQ(mobile.Steps[2].Scores.size(), 1u) << "a timespan scores performance only";
  EXPECT_EQ(mobile.Steps[2].Scores[0].Before, 60);
  EXPECT_EQ(mobile.Steps[2].Scores[0].After, 70);
  EXPECT_FALSE(mobile.Steps[2].Scores[0].WithinNoise);
  const compare::FlowRunChange& desktop = flow.Runs[1];
  ASSERT_EQ(desktop.Steps.size(), 5u);
  EXPECT_EQ(desktop.Steps[1].Outcome, compare::FlowStepOutcome::Compared);
  EXPECT_EQ(desktop.Steps[2].Outcome, compare::FlowStepOutcome::NoLongerMeasured);
  EXPECT_EQ(desktop.Steps[2].Why, "failed: no element matches #q");
  EXPECT_EQ(desktop.Steps[4].Outcome, compare::FlowStepOutcome::NoLongerMeasured);
  EXPECT_EQ(c.BaselineFolder, "a.example_20261214_093000");
}

}  // namespace
}  // namespace kwa::history
