#include "compare/flow_baseline.h"

#include <gtest/gtest.h>

#include "compare/baseline.h"
#include "flow_support.h"
#include "report/results_json.h"

namespace kwa::compare {
namespace {

using audit::FlowMode;
using audit::FlowStepState;
using config::Device;
using nlohmann::json;

/// A two-device run with two flows: the shop journey measured on mobile and failed at its
/// search on desktop, and a second recording measured on mobile only (the run stopped).
report::SiteReport RunWithFlows() {
  report::SiteReport run;
  run.Cfg.AuditDateISO = "2026-12-14T09:30:00+01:00";
  run.Cfg.Preset = "mobile,desktop";
  const auto shop = testing::ShopRecording();
  const auto other = testing::ShopRecording("other.json", "Another way");
  run.Flows = {testing::Flow(shop, {testing::MeasuredRun(shop, Device::Mobile, 0.815),
                                    testing::FailedRun(shop, Device::Desktop, 0.6, 4,
                                                       "no element matches #q")}),
               testing::Flow(other, {testing::MeasuredRun(other, Device::Mobile, 0.5)})};
  return run;
}

Baseline ReadBack(const report::SiteReport& run) {
  auto b = ParseBaseline(report::ResultsText(run), "a.example_20261214_093000");
  EXPECT_TRUE(b) << b.error().Message;
  return b ? *b : Baseline{};
}

TEST(FlowBaseline, ReadsBackEveryFlowStepAsTheResultsWriterWroteIt) {
  const Baseline b = ReadBack(RunWithFlows());
  ASSERT_EQ(b.Flows.size(), 2u);
  EXPECT_EQ(b.Flows[0].File, "shop.json");
  EXPECT_EQ(b.Flows[0].Title, "Search the shop");
  EXPECT_EQ(b.Flows[1].File, "other.json");
  ASSERT_EQ(b.Flows[0].Runs.size(), 2u);
  ASSERT_EQ(b.Flows[1].Runs.size(), 1u);
  EXPECT_EQ(b.Flows[1].On(Device::Desktop), nullptr);

  using S = std::optional<int64_t>;
  using M = std::optional<double>;
  struct Case {
    size_t Flow;
    Device On;
    size_t Index;
    FlowMode Mode;
    size_t First, Last;
    FlowStepState State;
    S Perf, SEO, A11y, BP;
    M LCP, INP, CLS, TBT;
  };
  const Case cases[] = {
      // Navigations: every category (0.815 is shown as 82) and LCP, CLS, TBT.
      {0,
       Device::Mobile,
       1,
       FlowMode::Navigation,
       2,
       2,
       FlowStepState::Measured,
       82,
       90,
       95,
       100,
       1200,
       {},
       0.01,
       150},
      {0,
       Device::Mobile,
       2,
       FlowMode::Navigation,
       3,
       3,
       FlowStepState::Measured,
       82,
       90,
       95,
       100,
       1200,
       {},
       0.01,
       150},
      // The timespan: performance alone, and INP in place of LCP.
      {0,
       Device::Mobile,
       3,
       FlowMode::Timespan,
       4,
       5,
       FlowStepState::Measured,
       82,
       {},
       {},
       {},
       {},
       80,
       0.02,
       40},
      {0,
       Device::Mobile,
       4,
       FlowMode::Navigation,
       6,
       6,
       FlowStepState::Measured,
       82,
       90,
       95,
       100,
       1200,
       {},
       0.01,
       150},
      // The snapshot: accessibility, best practices and SEO, no metric.
      {0,
       Device::Mobile,
       5,
       FlowMode::Snapshot,
       6,
       6,
       FlowStepState::Measured,
       {},
       90,
       95,
       100,
       {},
       {},
       {},
       {}},
      // Desktop failed in the timespan: what came before is measured, nothing after is.
      {0,
       Device::Desktop,
       2,
       FlowMode::Navigation,
       3,
       3,
       FlowStepState::Measured,
       60,
       90,
       95,
       100,
       1200,
       {},
       0.01,
       150},
      {0,
       Device::Desktop,
       3,
       FlowMode::Timespan,
       4,
       5,
       FlowStepState::Failed,
       {},
       {},
       {},
       {},
       {},
       {},
       {},
       {}},
      {0,
       Device::Desktop,
       4,
       FlowMode::Navigation,
       6,
       6,
       FlowStepState::NotRun,
       {},
       {},
       {},
       {},
       {},
       {},
       {},
       {}},
      {0,
       Device::Desktop,
       5,
       FlowMode::Snapshot,
       6,
       6,
       FlowStepState::NotRun,
       {},
       {},
       {},
       {},
       {},
       {},
       {},
       {}},
      {1,
       Device::Mobile,
       1,
       FlowMode::Navigation,
       2,
       2,
       FlowStepState::Measured,
       50,
       90,
       95,
       100,
       1200,
       {},
       0.01,
       150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("flow " + std::to_string(c.Flow) + " on " + config::DeviceName(c.On) + ", step " +
                 std::to_string(c.Index));
    const BaselineFlowRun* run = b.Flows[c.Flow].On(c.On);
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->Steps.size(), 5u);
    const BaselineFlowStep& s = run->Steps[c.Index - 1];
    EXPECT_EQ(s.Index, c.Index);
    EXPECT_EQ(s.Mode, c.Mode);
    EXPECT_EQ(s.First, c.First);
    EXPECT_EQ(s.Last, c.Last);
    EXPECT_EQ(s.State, c.State);
    EXPECT_EQ(s.Scores[0], c.Perf);
    EXPECT_EQ(s.Scores[1], c.SEO);
    EXPECT_EQ(s.Scores[2], c.A11y);
    EXPECT_EQ(s.Scores[3], c.BP);
    EXPECT_EQ(s.LCP, c.LCP);
    EXPECT_EQ(s.INP, c.INP);
    EXPECT_EQ(s.CLS, c.CLS);
    EXPECT_EQ(s.TBT, c.TBT);
  }
}

TEST(FlowBaseline, AFileWithoutFlowsHasNone) {
  report::SiteReport run = RunWithFlows();
  run.Flows.clear();
  EXPECT_TRUE(ReadBack(run).Flows.empty());
}

/// A results.json of its version with one flow member, as another writer might have left it.
json Doc(int version, json flows) {
  json doc = {{"schemaVersion", version},
              {"site", {{"preset", "mobile"}, {"devices", {"mobile"}}}},
              {"pages", json::array()}};
  doc["flows"] = std::move(flows);
  return doc;
}

TEST(FlowBaseline, TheReaderIsLenientAndFailsClosed) {
  const json step = {{"index", 1},
                     {"mode", "timespan"},
                     {"firstRecorderStep", 2},
                     {"lastRecorderStep", 3},
                     {"state", "measured"},
                     {"scores", {{"performance", 70}, {"seo", 100}}},
                     {"metrics", {{"inp", 90}, {"lcp", 1000}, {"cls", -1}}}};
  struct Case {
    const char* Name;
    json Doc;
    size_t Flows;
  };
  json unknownState = step;
  unknownState["state"] = "half done";
  const Case cases[] = {
      {"version 2 kept no flows", Doc(2, json::array({{{"file", "a.json"}}})), 0},
      {"flows of another kind", Doc(3, "shop.json"), 0},
      {"a flow with no name", Doc(3, json::array({{{"runs", json::array()}}})), 0},
      {"a flow named by its title", Doc(3, json::array({{{"title", "Shop"}}})), 1},
  };
  for (const Case& c : cases) {
    auto b = ParseBaseline(c.Doc.dump(), "f");
    ASSERT_TRUE(b) << c.Name << ": " << b.error().Message;
    EXPECT_EQ(b->Flows.size(), c.Flows) << c.Name;
  }

  auto b = ParseBaseline(
      Doc(3,
          json::array({{{"file", "a.json"},
                        {"runs", json::array({
                                     {{"device", "desktop"}, {"steps", json::array({step})}},
                                     {{"device", "mobile"},
                                      {"steps", json::array({step,
                                                             step,
                                                             {{"index", 2}, {"mode", "zoom"}},
                                                             {{"index", 0}, {"mode", "snapshot"}},
                                                             [&] {
                                                               json s = unknownState;
                                                               s["index"] = 3;
                                                               return s;
                                                             }()})}},
                                     {{"device", "mobile"}, {"steps", json::array()}},
                                 })}}}))
          .dump(),
      "f");
  ASSERT_TRUE(b) << b.error().Message;
  ASSERT_EQ(b->Flows.size(), 1u);
  // The run measured mobile only: a desktop replay is not its, and a second mobile one is
  // another device's values at best.
  ASSERT_EQ(b->Flows[0].Runs.size(), 1u);
  const BaselineFlowRun& run = b->Flows[0].Runs[0];
  EXPECT_EQ(run.Device, Device::Mobile);
  // One step per index; a step of no known mode or without an index is left out.
  ASSERT_EQ(run.Steps.size(), 2u);
  const BaselineFlowStep& s = run.Steps[0];
  EXPECT_EQ(s.Scores[0], 70);
  EXPECT_EQ(s.Scores[1], std::nullopt) << "a timespan has no SEO score";
  EXPECT_EQ(s.INP, 90.0);
  EXPECT_EQ(s.LCP, std::nullopt) << "a timespan has no LCP";
  EXPECT_EQ(s.CLS, std::nullopt) << "a negative shift is no measurement";
  // A state of no known name is never taken as measured, nor its scores kept.
  EXPECT_EQ(run.Steps[1].Index, 3u);
  EXPECT_EQ(run.Steps[1].State, FlowStepState::NotRun);
  EXPECT_EQ(run.Steps[1].Scores[0], std::nullopt);
}

}  // namespace
}  // namespace kwa::compare
