#include "compare/flow_comparison.h"

#include <gtest/gtest.h>

#include "compare/comparison.h"
#include "flow_support.h"
#include "report/results_json.h"

namespace kwa::compare {
namespace {

using config::Device;
using testing::FailedRun;
using testing::Flow;
using testing::MeasuredRun;
using testing::ShopRecording;

/// The baseline's flows as the comparison gets them: written to results.json by a run of
/// `preset` and read back.
Baseline BaselineOf(std::vector<audit::FlowResult> flows, const std::string& preset = "mobile") {
  report::SiteReport run;
  run.Cfg.Preset = preset;
  run.Flows = std::move(flows);
  auto b = ParseBaseline(report::ResultsText(run), "a.example_20261214_093000");
  EXPECT_TRUE(b) << b.error().Message;
  return b ? *b : Baseline{};
}

/// The changes as lines: "<file>: <presence>", "<file> <device>: <presence>" and, for each step,
/// "<file> <device> <index> <mode>: <outcome>" with the scores that moved ("performance 70→80",
/// "~" before one within noise), the categories lost and the reason.
std::vector<std::string> Lines(const std::vector<FlowChange>& flows) {
  std::vector<std::string> out;
  for (const auto& f : flows) {
    out.push_back(f.File + ": " + FlowPresenceKey(f.Presence) +
                  (f.BaselineFile.empty() ? "" : " (was " + f.BaselineFile + ")"));
    for (const auto& r : f.Runs) {
      const std::string run = f.File + " " + config::DeviceName(r.Device);
      out.push_back(run + ": " + FlowPresenceKey(r.Presence));
      for (const auto& s : r.Steps) {
        std::string line = run + " " + std::to_string(s.Index) + " " +
                           std::string(audit::FlowModeName(s.Mode)) + ": " +
                           FlowStepOutcomeKey(s.Outcome);
        for (const auto& c : s.Scores) {
          if (c.Delta() == 0) continue;
          line += std::string(" ") + (c.WithinNoise ? "~" : "") + CategoryKey(c.Cat) + " " +
                  std::to_string(c.Before) + "→" + std::to_string(c.After);
        }
        for (Category c : s.Lost) line += std::string(" lost ") + CategoryKey(c);
        if (!s.Why.empty()) line += " (" + s.Why + ")";
        out.push_back(line);
      }
    }
  }
  return out;
}

/// A recording whose search gets one more click: the timespan covers steps 4–6, and every
/// step after it moved.
audit::FlowRecording LongerRecording() {
  audit::FlowRecording r = ShopRecording();
  r.Steps.insert(r.Steps.begin() + 4, audit::RecorderStep{"click", "", false});
  return r;
}

TEST(CompareFlows, StepByStepWithTheSameFlowOfTheBaseline) {
  const auto shop = ShopRecording();
  const auto renamed = ShopRecording("shop-v2.json");
  const auto fresh = ShopRecording("new.json", "A new journey");
  audit::FlowRun lostSEO = MeasuredRun(shop, Device::Mobile, 0.7);
  lostSEO.Steps[0].Run.SEO = audit::NotAvailable();
  audit::FlowRun failedFirst =
      FailedRun(shop, Device::Mobile, 0.7, 2, "net::ERR_CONNECTION_REFUSED");

  struct Case {
    const char* Name;
    std::vector<audit::FlowResult> Before;
    std::string BeforePreset;
    std::vector<audit::FlowResult> Now;
    std::vector<Device> Devices;
    std::vector<std::string> Want;
  };
  const Case cases[] = {
      {"a score up beyond noise; an unchanged step is compared and shows nothing moved",
       {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.70)})},
       "mobile",
       {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.80)})},
       {Device::Mobile},
       {"shop.json: compared", "shop.json mobile: compared",
        "shop.json mobile 1 navigation: compared performance 70→80",
        "shop.json mobile 2 navigation: compared performance 70→80",
        "shop.json mobile 3 timespan: compared performance 70→80",
        "shop.json mobile 4 navigation: compared performance 70→80",
        "shop.json mobile 5 snapshot: compared"}},
      {"a performance move of fewer than 5 points is within noise (a flow is replayed once)",
       {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.80)})},
       "mobile",
       {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.77)})},
       {Device::Mobile},
       {"shop.json: compared", "shop.json mobile: compared",
        "shop.json mobile 1 navigation: compared ~performance 80→77",
        "shop.json mobile 2 navigation: compared ~performance 80→77",
        "shop.json mobile 3 timespan: compared ~performance 80→77",
        "shop.json mobile 4 navigation: compared ~performance 80→77",
        "shop.json mobile 5 snapshot: compared"}},
      {"a failed step and the steps after it are no longer measured, never unchanged",
       {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.80)})},
       "mobile",
       {Flow(shop, {FailedRun(shop, Device::Mobile, 0.80, 4, "no element matches #q")})},
       {Device::Mobile},
       {"shop.json: compared", "shop.json mobile: compared",
        "shop.json mobile 1 navigation: compared", "shop.json mobile 2 navigation: compared",
        "shop.json mobile 3 timespan: no longer measured (failed: no element matches #q)",
        "shop.json mobile 4 navigation: no longer measured (not run: the replay ended at step 4)",
        "shop.json mobile 5 snapshot: no longer measured (not run: the replay ended at step 4)"}},
      {"a step measured now and not then is not compared; one measured in neither says so",
       {Flow(shop, {failedFirst})},
       "mobile",
       {Flow(shop, {FailedRun(shop, Device::Mobile, 0.9, 6, "timed out")})},
       {Device::Mobile},
       {"shop.json: compared", "shop.json mobile: compared",
        "shop.json mobile 1 navigation: not measured before",
        "shop.json mobile 2 navigation: not measured before",
        "shop.json mobile 3 timespan: not measured before",
        "shop.json mobile 4 navigation: not measured (failed: timed out)",
        "shop.json mobile 5 snapshot: not measured (not run: the replay ended at step 6)"}},
      {"a category the baseline scored and this run did not is lost",
       {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.7)})},
       "mobile",
       {Flow(shop, {lostSEO})},
       {Device::Mobile},
       {"shop.json: compared", "shop.json mobile: compared",
        "shop.json mobile 1 navigation: compared lost seo",
        "shop.json mobile 2 navigation: compared", "shop.json mobile 3 timespan: compared",
        "shop.json mobile 4 navigation: compared", "shop.json mobile 5 snapshot: compared"}},
      {"the recording changed: steps of another range or mode are not compared",
       {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.7)})},
       "mobile",
       {Flow(LongerRecording(), {MeasuredRun(LongerRecording(), Device::Mobile, 0.9)})},
       {Device::Mobile},
       {"shop.json: compared", "shop.json mobile: compared",
        "shop.json mobile 1 navigation: compared performance 70→90",
        "shop.json mobile 2 navigation: compared performance 70→90",
        "shop.json mobile 3 timespan: recording changed (the baseline's was timespan of steps "
        "4–5)",
        "shop.json mobile 4 navigation: recording changed (the baseline's was navigation of step "
        "6)",
        "shop.json mobile 5 snapshot: recording changed (the baseline's was snapshot after step "
        "6)"}},
      {"a flow new since the baseline, and a baseline flow not run now",
       {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.7)})},
       "mobile",
       {Flow(fresh, {MeasuredRun(fresh, Device::Mobile, 0.7)})},
       {Device::Mobile},
       {"new.json: new", "shop.json: not run"}},
      {"a renamed file is the same flow by its title",
       {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.7)})},
       "mobile",
       {Flow(renamed, {MeasuredRun(renamed, Device::Mobile, 0.7)})},
       {Device::Mobile},
       {"shop-v2.json: compared (was shop.json)", "shop-v2.json mobile: compared",
        "shop-v2.json mobile 1 navigation: compared", "shop-v2.json mobile 2 navigation: compared",
        "shop-v2.json mobile 3 timespan: compared", "shop-v2.json mobile 4 navigation: compared",
        "shop-v2.json mobile 5 snapshot: compared"}},
      {"the file name wins over a title: a flow keeping its file is never taken by another",
       {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.7)})},
       "mobile",
       {Flow(renamed, {}), Flow(shop, {})},
       {Device::Mobile},
       {"shop-v2.json: new", "shop.json: compared", "shop.json mobile: not run"}},
      {"a device the baseline did not measure is new; one not replayed now is not run",
       {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.7)})},
       "mobile",
       {Flow(shop, {MeasuredRun(shop, Device::Desktop, 0.7)})},
       {Device::Mobile, Device::Desktop},
       {"shop.json: compared", "shop.json mobile: not run", "shop.json desktop: new"}},
      {"each device is compared with the same device of the baseline only",
       {Flow(shop,
             {MeasuredRun(shop, Device::Mobile, 0.5), MeasuredRun(shop, Device::Desktop, 0.9)})},
       "mobile,desktop",
       {Flow(shop, {MeasuredRun(shop, Device::Desktop, 0.9)})},
       {Device::Desktop},
       {"shop.json: compared", "shop.json desktop: compared",
        "shop.json desktop 1 navigation: compared", "shop.json desktop 2 navigation: compared",
        "shop.json desktop 3 timespan: compared", "shop.json desktop 4 navigation: compared",
        "shop.json desktop 5 snapshot: compared"}},
  };
  for (const Case& c : cases) {
    const Baseline b = BaselineOf(c.Before, c.BeforePreset);
    EXPECT_EQ(Lines(CompareFlows(b.Flows, c.Now, c.Devices)), c.Want) << c.Name;
  }
}

TEST(CompareFlows, ShowsOnlyWhatMovedOrWasNotCompared) {
  const auto shop = ShopRecording();
  const Baseline b = BaselineOf({Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.7)})});
  const auto same = CompareFlows(b.Flows, {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.7)})},
                                 {Device::Mobile});
  ASSERT_EQ(same.size(), 1u);
  EXPECT_FALSE(same[0].Shows()) << "nothing moved";
  const auto noise = CompareFlows(b.Flows, {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.72)})},
                                  {Device::Mobile});
  EXPECT_TRUE(noise[0].Shows()) << "a move within noise is still shown, marked so";
  const auto failed = CompareFlows(
      b.Flows, {Flow(shop, {FailedRun(shop, Device::Mobile, 0.7, 6, "x")})}, {Device::Mobile});
  EXPECT_TRUE(failed[0].Shows());
}

/// What the whole comparison does with flows: compared when the run gives its flows, written to
/// results.json's comparison, counted as a change.
TEST(CompareFlows, TheComparisonHoldsTheFlowsWhenTheRunGivesThem) {
  const auto shop = ShopRecording();
  const Baseline b = BaselineOf({Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.7)})});
  const std::vector<audit::AuditResult> pages;
  const std::vector<audit::FlowResult> flows = {
      Flow(shop, {FailedRun(shop, Device::Mobile, 0.7, 6, "timed out")})};

  // A run that does not replay flows (a later shard) neither compares nor misses them.
  CurrentRun without{.Pages = &pages, .Devices = {Device::Mobile}};
  const Comparison none = Compare(b, without);
  EXPECT_TRUE(none.Flows.empty());
  EXPECT_TRUE(none.Empty());
  EXPECT_FALSE(ComparisonJson(none).contains("flows"));

  CurrentRun with = without;
  with.Flows = &flows;
  const Comparison c = Compare(b, with);
  ASSERT_EQ(c.Flows.size(), 1u);
  EXPECT_FALSE(c.Empty()) << "a step no longer measured is a change";
  const nlohmann::json j = ComparisonJson(c);
  ASSERT_TRUE(j.contains("flows"));
  const auto& step = j["flows"][0]["runs"][0]["steps"][3];
  EXPECT_EQ(step["outcome"], "no longer measured");
  EXPECT_EQ(step["reason"], "failed: timed out");
  EXPECT_EQ(step["mode"], "navigation");
  EXPECT_EQ(step["firstRecorderStep"], 6);

  // Given flows, a baseline flow the run did not replay is named as not run.
  const std::vector<audit::FlowResult> noFlows;
  with.Flows = &noFlows;
  const Comparison dropped = Compare(b, with);
  ASSERT_EQ(dropped.Flows.size(), 1u);
  EXPECT_EQ(dropped.Flows[0].Presence, FlowPresence::NotRun);
  EXPECT_FALSE(dropped.Empty());
}

}  // namespace
}  // namespace kwa::compare
