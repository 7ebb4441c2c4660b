#include "budget/flow_limits.h"

#include <gtest/gtest.h>

#include "search_flow.h"

namespace kwa::budget {
namespace {

using audit::FlowMode;

audit::FlowRecording Search() {
  return kwa::testing::SearchRecording();
}

/// "basket.json" without a title of its own: one load and a snapshot.
audit::FlowRecording Basket() {
  audit::FlowRecording r;
  r.Name = "basket.json";
  r.Title = "basket.json";
  r.Steps = {{"navigate", "https://a.example/basket", true}};
  return r;
}

std::vector<std::pair<std::string, double>> LimitsOf(const std::vector<Limit>& limits) {
  std::vector<std::pair<std::string, double>> out;
  for (const auto& l : limits) out.emplace_back(l.Key, l.Value);
  return out;
}

TEST(ParseBudget, AFlowRuleHoldsScoresAndMetricsOfAFlowNotOfPages) {
  auto b = ParseBudget(R"([
    {"flow": "Search", "step": 2, "device": "desktop", "level": "warn", "allowMissing": true,
     "maxMetric": {"inp": 200, "tbt": 300}, "minScore": {"performance": 80}},
    {"flow": "basket.json", "minScore": {"accessibility": 95, "seo": 90}},
    {"minScore": {"seo": 90}}
  ])",
                       "b.json");
  ASSERT_TRUE(b) << b.error().Message;
  const Rule& step = b->Rules[0];
  EXPECT_EQ(step.Flow, "Search");
  EXPECT_EQ(step.Step, 2u);
  EXPECT_EQ(step.Device, config::Device::Desktop);
  EXPECT_EQ(step.Severity, Level::Warn);
  EXPECT_TRUE(step.AllowMissing);
  EXPECT_EQ(LimitsOf(step.FlowLimits),
            (std::vector<std::pair<std::string, double>>{
                {"minScore.performance", 80}, {"maxMetric.tbt", 300}, {"maxMetric.inp", 200}}));
  // A flow rule's limits are never a page's nor the site's.
  EXPECT_TRUE(step.PageLimits.empty());
  EXPECT_FALSE(step.HasSiteLimits());

  const Rule& whole = b->Rules[1];
  EXPECT_EQ(whole.Flow, "basket.json");
  EXPECT_FALSE(whole.Step.has_value()) << "no step: every step that measures a limit";
  EXPECT_EQ(LimitsOf(whole.FlowLimits), (std::vector<std::pair<std::string, double>>{
                                            {"minScore.seo", 90}, {"minScore.accessibility", 95}}));

  const Rule& page = b->Rules[2];
  EXPECT_FALSE(page.Flow.has_value());
  EXPECT_TRUE(page.FlowLimits.empty());
  EXPECT_EQ(LimitsOf(page.PageLimits),
            (std::vector<std::pair<std::string, double>>{{"minScore.seo", 90}}));
}

TEST(ParseBudget, RefusesFlowRulesItCannotApply) {
  const std::string notForFlows =
      ": not a limit on a flow (a flow rule takes minScore and maxMetric)";
  struct Case {
    const char* text;
    std::string message;  // after "budget b.json: "
  } cases[] = {
      {R"([{"step": 2, "minScore": {"seo": 90}}])",
       "rule 1, step: names a measured step of a flow; name the flow too (\"flow\")"},
      {R"([{"flow": "", "minScore": {"seo": 90}}])",
       "rule 1, flow: must be a flow's file name or its recording's title, got \"\""},
      {R"([{"flow": 3, "minScore": {"seo": 90}}])",
       "rule 1, flow: must be a flow's file name or its recording's title, got 3"},
      {R"([{"flow": "Search", "step": 0, "minScore": {"seo": 90}}])",
       "rule 1, step: must be a measured step's number, a whole number from 1, got 0"},
      {R"([{"flow": "Search", "step": 1.5, "minScore": {"seo": 90}}])",
       "rule 1, step: must be a measured step's number, a whole number from 1, got 1.5"},
      {R"([{"flow": "Search", "step": "2", "minScore": {"seo": 90}}])",
       "rule 1, step: must be a measured step's number, a whole number from 1, got \"2\""},
      {R"([{"flow": "Search", "step": -1, "minScore": {"seo": 90}}])",
       "rule 1, step: must be a measured step's number, a whole number from 1, got -1"},
      {R"([{"flow": "Search", "match": "/x", "minScore": {"seo": 90}}])",
       "rule 1, match" + notForFlows},
      {R"([{"flow": "Search", "maxAxe": {"total": 0}}])", "rule 1, maxAxe" + notForFlows},
      {R"([{"flow": "Search", "maxPa11yErrors": 0}])", "rule 1, maxPa11yErrors" + notForFlows},
      {R"([{"flow": "Search", "maxScoreDrop": {"seo": 5}}])", "rule 1, maxScoreDrop" + notForFlows},
      {R"([{"flow": "Search", "minObservatoryGrade": "B"}])",
       "rule 1, minObservatoryGrade" + notForFlows},
      {R"([{"flow": "Search", "maxZapAlerts": {"High": 0}}])",
       "rule 1, maxZapAlerts" + notForFlows},
      {R"([{"flow": "Search", "maxBrokenLinks": 0}])", "rule 1, maxBrokenLinks" + notForFlows},
      {R"([{"flow": "Search", "maxFindings": {"total": 0}}])", "rule 1, maxFindings" + notForFlows},
      {R"([{"flow": "Search", "maxNewFindings": {"total": 0}}])",
       "rule 1, maxNewFindings" + notForFlows},
      {R"([{"flow": "Search", "maxMetric": {"INP": 200}}])",
       "rule 1, maxMetric: unknown key \"INP\" (known: lcp, fcp, tbt, cls, tti, speedIndex, "
       "pageWeight, inp)"},
      {R"([{"flow": "Search", "maxMetric": {"inp": -1}}])",
       "rule 1, maxMetric.inp: must be a number of 0 or more, got -1"},
      {R"([{"flow": "Search", "minScore": {"performance": 0.8}}])",
       "rule 1, minScore.performance: scores are from 0 to 100 here, got 0.8 (a fraction? write "
       "80 for 0.8)"},
      {R"([{"flow": "Search", "step": 1}])", "rule 1: sets no limit"},
      // Pages are never measured over interactions.
      {R"([{"maxMetric": {"inp": 200}}])",
       "rule 1, maxMetric.inp: interaction to next paint is measured over a flow's interactions "
       "only: name the flow (\"flow\")"},
  };
  for (const auto& c : cases) {
    auto b = ParseBudget(c.text, "b.json");
    ASSERT_FALSE(b) << c.text;
    EXPECT_EQ(b.error().Message, "budget b.json: " + c.message) << c.text;
  }
}

TEST(ModeMeasures, EachModeMeasuresItsOwnValues) {
  struct Case {
    const char* key;
    bool navigation, timespan, snapshot;
  } cases[] = {
      {"minScore.performance", true, true, false},    {"minScore.accessibility", true, false, true},
      {"minScore.best-practices", true, false, true}, {"minScore.seo", true, false, true},
      {"maxMetric.inp", false, true, false},          {"maxMetric.tbt", true, true, false},
      {"maxMetric.cls", true, true, false},           {"maxMetric.lcp", true, false, false},
      {"maxMetric.fcp", true, false, false},          {"maxMetric.speedIndex", true, false, false},
      {"maxMetric.tti", true, false, false},          {"maxMetric.pageWeight", true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModeMeasures(FlowMode::Navigation, c.key), c.navigation) << c.key;
    EXPECT_EQ(ModeMeasures(FlowMode::Timespan, c.key), c.timespan) << c.key;
    EXPECT_EQ(ModeMeasures(FlowMode::Snapshot, c.key), c.snapshot) << c.key;
  }
}

TEST(CheckFlows, RefusesARuleThatCouldOnlyFailOrCheckNothing) {
  const std::vector<audit::FlowRecording> flows = {Search(), Basket()};
  struct Case {
    const char* budget;
    std::string message;  // "" when accepted; else after "budget b.json: "
  } cases[] = {
      // Accepted: by title, by file name, a step that measures every limit, page rules beside.
      {R"([{"flow": "Search", "step": 2, "maxMetric": {"inp": 200, "cls": 0.1}},
           {"flow": "search.json", "step": 4, "minScore": {"seo": 90}},
           {"flow": "basket.json", "maxMetric": {"lcp": 2500}},
           {"flow": "Search", "maxMetric": {"inp": 200, "lcp": 2500}},
           {"match": "/nowhere", "minScore": {"seo": 90}}])",
       ""},
      {R"([{"minScore": {"seo": 90}}, {"flow": "search", "minScore": {"seo": 90}}])",
       "rule 2, flow: \"search\" names no flow of this run (its flows by file name and title: "
       "\"search.json\" (\"Search\"), \"basket.json\"; names are matched whole, letter case "
       "counts)"},
      {R"([{"flow": "Search", "step": 5, "minScore": {"seo": 90}}])",
       "rule 1, step: flow \"Search\" has 4 measured step(s) (navigation, timespan, navigation, "
       "snapshot), not 5"},
      {R"([{"flow": "basket.json", "step": 3, "minScore": {"seo": 90}}])",
       "rule 1, step: flow \"basket.json\" has 2 measured step(s) (navigation, snapshot), not 3"},
      {R"([{"flow": "Search", "step": 2, "maxMetric": {"cls": 0.1, "lcp": 2500}}])",
       "rule 1, maxMetric.lcp: step 2 of flow \"Search\" is a timespan, which does not measure "
       "it (a timespan measures minScore.performance, maxMetric.inp, maxMetric.cls, "
       "maxMetric.tbt)"},
      {R"([{"flow": "Search", "step": 4, "minScore": {"performance": 50}}])",
       "rule 1, minScore.performance: step 4 of flow \"Search\" is a snapshot, which does not "
       "measure it (a snapshot measures minScore.accessibility, minScore.best-practices, "
       "minScore.seo)"},
      {R"([{"flow": "Search", "step": 1, "maxMetric": {"inp": 200}}])",
       "rule 1, maxMetric.inp: step 1 of flow \"Search\" is a navigation, which does not measure "
       "it (a navigation measures every minScore and every maxMetric but maxMetric.inp)"},
      {R"([{"flow": "basket.json", "maxMetric": {"inp": 200}}])",
       "rule 1, maxMetric.inp: no measured step of flow \"basket.json\" measures it (its steps: "
       "navigation, snapshot)"},
  };
  for (const auto& c : cases) {
    auto b = ParseBudget(c.budget, "b.json");
    ASSERT_TRUE(b) << b.error().Message;
    auto fits = CheckFlows(*b, flows);
    if (c.message.empty()) {
      EXPECT_TRUE(fits) << fits.error().Message;
      continue;
    }
    ASSERT_FALSE(fits) << c.budget;
    EXPECT_EQ(fits.error().Message, "budget b.json: " + c.message) << c.budget;
  }
  // A run without --flow says so.
  auto b = ParseBudget(R"([{"flow": "Search", "minScore": {"seo": 90}}])", "b.json");
  ASSERT_TRUE(b);
  auto none = CheckFlows(*b, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message,
            "budget b.json: rule 1, flow: \"Search\" names no flow of this run (it has no --flow; "
            "names are matched whole, letter case counts)");
  auto pagesOnly = ParseBudget(R"([{"minScore": {"seo": 90}}])", "b.json");
  EXPECT_TRUE(CheckFlows(*pagesOnly, {}));
}

}  // namespace
}  // namespace kwa::budget
