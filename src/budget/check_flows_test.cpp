/// The budget's flow rules on a site's flows: each limit on the steps whose mode measures it,
/// per device, a step that failed or did not run never passed.
#include "budget/check_flows.h"

#include <gtest/gtest.h>

#include "budget/check.h"
#include "budget/junit.h"
#include "junit_reader.h"
#include "search_flow.h"
#include "test_support.h"

namespace kwa::budget {
namespace {

using audit::FlowMode;
using audit::FlowStepState;
using config::Device;

Budget Parsed(const std::string& text) {
  auto b = ParseBudget(text, "b.json");
  EXPECT_TRUE(b) << b.error().Message;
  return b ? *b : Budget{};
}

using kwa::testing::SearchFlow;
using kwa::testing::SearchReplay;

/// The Search flow with its replays.
audit::FlowResult Flow(std::vector<audit::FlowRun> runs) {
  return SearchFlow(std::move(runs));
}

audit::FlowRun Replay(Device d, double tbt) {
  return SearchReplay(d, tbt);
}

/// "subject | key limit = actual : verdict" per assertion, in order.
std::vector<std::string> Lines(const Outcome& o) {
  std::vector<std::string> out;
  for (const auto& a : o.Assertions) {
    out.push_back(SubjectText(a) + " | " + a.Key + " " + LimitText(a) + " = " + ActualText(a) +
                  (a.Passed ? " : pass" : " : FAIL"));
  }
  return out;
}

const std::string kStep1 = "flow \"Search\" step 1 (navigation, step 2 (navigate))";
const std::string kStep2 = "flow \"Search\" step 2 (timespan, steps 3–5 (click, change, keyDown))";
const std::string kStep3 = "flow \"Search\" step 3 (navigation, step 6 (click))";
const std::string kStep4 = "flow \"Search\" step 4 (snapshot, after step 6)";

TEST(CheckFlows_Check, EachLimitOnTheStepsWhoseModeMeasuresIt) {
  const std::vector<audit::FlowResult> flows = {Flow({Replay(Device::Mobile, 250)})};
  const std::vector<Device> mobile = {Device::Mobile};
  struct Case {
    const char* name;
    const char* budget;
    std::vector<std::string> lines;
    std::vector<size_t> unmatched{};
  } cases[] = {
      {"a step by its number, by the flow's title",
       R"([{"flow": "Search", "step": 2, "maxMetric": {"tbt": 300, "inp": 200}}])",
       {kStep2 + " | maxMetric.tbt ≤ 300 ms = 250 ms : pass",
        kStep2 + " | maxMetric.inp ≤ 200 ms = 180 ms : pass"}},
      {"every step that measures it, by the file's name: not the snapshot",
       R"([{"flow": "search.json", "minScore": {"performance": 80}}])",
       {kStep1 + " | minScore.performance ≥ 80 = 90 : pass",
        kStep2 + " | minScore.performance ≥ 80 = 70 : FAIL",
        kStep3 + " | minScore.performance ≥ 80 = 90 : pass"}},
      {"accessibility: the navigations and the snapshot, not the timespan",
       R"([{"flow": "Search", "minScore": {"accessibility": 90}}])",
       {kStep1 + " | minScore.accessibility ≥ 90 = 95 : pass",
        kStep3 + " | minScore.accessibility ≥ 90 = 95 : pass",
        kStep4 + " | minScore.accessibility ≥ 90 = 85 : FAIL"}},
      {"step by step, then rule by rule, then in the order of the keys",
       R"([{"flow": "Search", "maxMetric": {"lcp": 2000, "cls": 0.1}},
           {"flow": "Search", "step": 2, "level": "warn", "maxMetric": {"cls": 0.25}}])",
       {kStep1 + " | maxMetric.lcp ≤ 2000 ms = 2100 ms : FAIL",
        kStep1 + " | maxMetric.cls ≤ 0.1 = 0.01 : pass",
        kStep2 + " | maxMetric.cls ≤ 0.1 = 0.2 : FAIL",
        kStep2 + " | maxMetric.cls ≤ 0.25 = 0.2 : pass",
        kStep3 + " | maxMetric.lcp ≤ 2000 ms = 2100 ms : FAIL",
        kStep3 + " | maxMetric.cls ≤ 0.1 = 0.01 : pass"}},
      {"a rule of pages tries no flow", R"([{"minScore": {"performance": 80}}])", {}, {1}},
      {"a flow of another site: nothing here",
       R"([{"flow": "Checkout", "minScore": {"seo": 1}}])",
       {}},
  };
  for (const auto& c : cases) {
    Outcome o = Check(Parsed(c.budget), {}, {}, nullptr, true, nullptr, true, mobile, flows);
    EXPECT_EQ(Lines(o), c.lines) << c.name;
    // A flow rule is never "unmatched", as a page rule of a site without pages is: the flow
    // may be another site's.
    EXPECT_EQ(o.UnmatchedRules, c.unmatched) << c.name;
  }
}

TEST(CheckFlows_Check, AFailureNamesTheFlowTheStepItsModeTheRecorderStepsAndTheDevice) {
  const std::vector<audit::FlowResult> flows = {
      Flow({Replay(Device::Mobile, 420), Replay(Device::Desktop, 140)})};
  const std::vector<Device> both = {Device::Mobile, Device::Desktop};
  Outcome o = Check(Parsed(R"([{"flow": "Search", "step": 2, "maxMetric": {"tbt": 300}}])"), {}, {},
                    nullptr, true, nullptr, true, both, flows);
  EXPECT_EQ(Lines(o), (std::vector<std::string>{
                          kStep2 + " | maxMetric.tbt ≤ 300 ms on mobile = 420 ms : FAIL",
                          kStep2 + " | maxMetric.tbt ≤ 300 ms on desktop = 140 ms : pass"}));
  EXPECT_EQ(o.Errors(), 1);
  EXPECT_FALSE(o.Passed());
  ASSERT_TRUE(o.Assertions[0].Flow.has_value());
  EXPECT_EQ(*o.Assertions[0].Flow, (FlowPlace{"search.json", "Search", 2, FlowMode::Timespan,
                                              "steps 3–5 (click, change, keyDown)"}));
  EXPECT_FALSE(o.Assertions[0].Page.has_value());

  // A rule of one device is held to that device alone.
  Outcome desktop = Check(
      Parsed(R"([{"flow": "Search", "step": 2, "device": "desktop", "maxMetric": {"tbt": 300}}])"),
      {}, {}, nullptr, true, nullptr, true, both, flows);
  EXPECT_EQ(
      Lines(desktop),
      (std::vector<std::string>{kStep2 + " | maxMetric.tbt ≤ 300 ms on desktop = 140 ms : pass"}));
}

TEST(CheckFlows_Check, AStepThatFailedOrDidNotRunIsNotMeasuredNeverPassed) {
  audit::FlowRun run = Replay(Device::Mobile, 250);
  // The replay stopped in the timespan: the step failed, the two after it did not run.
  run.FailedAt = 4;
  run.Reason = "no element matches #q";
  run.Steps[1].State = FlowStepState::Failed;
  run.Steps[1].Reason = "step 4 (change): no element matches #q";
  run.Steps[2].State = FlowStepState::NotRun;
  run.Steps[2].Reason = "the replay ended at step 4";
  run.Steps[3].State = FlowStepState::NotRun;
  run.Steps[3].Reason = "";
  // What a failed step's record still holds is not its measurement.
  run.Steps[1].Run.Metrics.TBT.Value = 10;
  const std::vector<audit::FlowResult> flows = {Flow({run})};
  const std::vector<Device> mobile = {Device::Mobile};
  const char* budget = R"([{"flow": "Search", "maxMetric": {"tbt": 300}},
                           {"flow": "Search", "step": 4, "minScore": {"seo": 50}}])";
  Outcome o = Check(Parsed(budget), {}, {}, nullptr, true, nullptr, true, mobile, flows);
  EXPECT_EQ(
      Lines(o),
      (std::vector<std::string>{
          kStep1 + " | maxMetric.tbt ≤ 300 ms = 150 ms : pass",
          kStep2 + " | maxMetric.tbt ≤ 300 ms = not measured (the step failed: step 4 (change): no "
                   "element matches #q) : FAIL",
          kStep3 + " | maxMetric.tbt ≤ 300 ms = not measured (the step did not run: the replay "
                   "ended at step 4) : FAIL",
          kStep4 + " | minScore.seo ≥ 50 = not measured (the step did not run) : FAIL"}));
  EXPECT_EQ(o.Errors(), 3);
  EXPECT_FALSE(o.Passed());

  // Allowed missing values pass, and the outcome counts them as it counts a page's.
  Outcome allowed = Check(
      Parsed(R"([{"flow": "Search", "step": 2, "allowMissing": true, "maxMetric": {"tbt": 300}}])"),
      {}, {}, nullptr, true, nullptr, true, mobile, flows);
  ASSERT_EQ(allowed.Assertions.size(), 1u);
  EXPECT_TRUE(allowed.Assertions[0].Passed);
  EXPECT_TRUE(allowed.Assertions[0].NotMeasured());
  EXPECT_EQ(allowed.AllowedMissing(), 1);
  EXPECT_TRUE(allowed.Passed());
  EXPECT_FALSE(allowed.Clean());
}

TEST(CheckFlows_Check, AFlowWithoutAReplayOnADeviceIsNotMeasuredThere) {
  // Interrupted after the mobile replay: desktop has none.
  const std::vector<audit::FlowResult> flows = {Flow({Replay(Device::Mobile, 250)})};
  const std::vector<Device> both = {Device::Mobile, Device::Desktop};
  Outcome o = Check(Parsed(R"([{"flow": "Search", "step": 2, "maxMetric": {"inp": 200}}])"), {}, {},
                    nullptr, true, nullptr, true, both, flows);
  EXPECT_EQ(Lines(o),
            (std::vector<std::string>{
                kStep2 + " | maxMetric.inp ≤ 200 ms on mobile = 180 ms : pass",
                kStep2 + " | maxMetric.inp ≤ 200 ms on desktop = not measured (the flow was not "
                         "replayed on desktop) : FAIL"}));

  // A replay that could not start has no steps at all.
  audit::FlowRun none;
  none.Device = Device::Mobile;
  none.Reason = "Chromium did not start";
  Outcome empty = Check(Parsed(R"([{"flow": "Search", "step": 1, "minScore": {"seo": 90}}])"), {},
                        {}, nullptr, true, nullptr, true, std::vector<Device>{Device::Mobile},
                        std::vector<audit::FlowResult>{Flow({none})});
  EXPECT_EQ(Lines(empty),
            (std::vector<std::string>{kStep1 +
                                      " | minScore.seo ≥ 90 = not measured (the replay has no such "
                                      "step: Chromium did not start) : FAIL"}));

  // A measured step without the value: the performance score Lighthouse gave no timespan.
  audit::FlowRun unscored = Replay(Device::Mobile, 250);
  unscored.Steps[1].Run.Performance = audit::NotAvailable();
  Outcome noScore =
      Check(Parsed(R"([{"flow": "Search", "step": 2, "minScore": {"performance": 50}}])"), {}, {},
            nullptr, true, nullptr, true, std::vector<Device>{Device::Mobile},
            std::vector<audit::FlowResult>{Flow({unscored})});
  EXPECT_EQ(Lines(noScore),
            (std::vector<std::string>{
                kStep2 + " | minScore.performance ≥ 50 = not measured (no performance score) : "
                         "FAIL"}));
}

TEST(CheckFlows_Check, PagesFlowsThenTheSiteInTheOutcome) {
  audit::AuditResult page;
  page.URL = "https://a.example/";
  page.Lighthouse.Audited = true;
  page.Lighthouse.SEO = 0.5;
  audit::SiteAuditData site;
  site.SiteOne.BrokenLinks = 0;
  const std::vector<audit::FlowResult> flows = {Flow({Replay(Device::Mobile, 250)})};
  Outcome o =
      Check(Parsed(R"([{"maxBrokenLinks": 0},
                               {"flow": "Search", "step": 4, "minScore": {"seo": 80}},
                               {"minScore": {"seo": 80}}])"),
            {page}, site, nullptr, true, nullptr, true, std::vector<Device>{Device::Mobile}, flows);
  std::vector<std::string> subjects;
  for (const auto& a : o.Assertions) subjects.push_back(SubjectText(a));
  EXPECT_EQ(subjects, (std::vector<std::string>{"https://a.example/", kStep4, "site"}));
}

TEST(CheckFlows_JUnit, ACasePerFlowStepRuleAndDevice) {
  const std::vector<audit::FlowResult> flows = {
      Flow({Replay(Device::Mobile, 420), Replay(Device::Desktop, 140)})};
  const std::vector<Device> both = {Device::Mobile, Device::Desktop};
  Outcome o = Check(Parsed(R"([{"flow": "Search", "step": 2, "maxMetric": {"tbt": 300, "inp": 200}},
                               {"flow": "search.json", "step": 4, "minScore": {"seo": 95}}])"),
                    {}, {}, nullptr, true, nullptr, true, both, flows);
  kwa::testing::ScratchDir dir;
  ASSERT_TRUE(WriteJUnit(dir.Path(), o, "https://a.example"));
  auto read = kwa::testing::ReadJUnit(dir.Path() + "/junit.xml");
  ASSERT_TRUE(read) << read.error().Message;
  const auto& suite = (*read)["suites"][0];
  EXPECT_EQ(suite["tests"], 4);
  EXPECT_EQ(suite["failures"], 3);
  std::vector<std::string> ids;
  for (const auto& c : suite["cases"])
    ids.push_back(c["classname"].get<std::string>() + " | " + c["name"].get<std::string>());
  const std::string flow = "flow \"Search\" (search.json)";
  EXPECT_EQ(ids, (std::vector<std::string>{flow + " | step 2 (timespan), rule 1 (mobile)",
                                           flow + " | step 2 (timespan), rule 1 (desktop)",
                                           flow + " | step 4 (snapshot), rule 2 (mobile)",
                                           flow + " | step 4 (snapshot), rule 2 (desktop)"}));
  const auto& mobile = suite["cases"][0];
  EXPECT_EQ(mobile["passed"], false);
  ASSERT_EQ(mobile["results"].size(), 1u);
  EXPECT_EQ(mobile["results"][0]["message"], kStep2 + ": maxMetric.tbt ≤ 300 ms on mobile: 420 ms");
  EXPECT_EQ(mobile["results"][0]["text"],
            kStep2 + ": rule 1, maxMetric.tbt: limit ≤ 300 ms on mobile, actual 420 ms");
  EXPECT_EQ(mobile["out"],
            "FAIL maxMetric.tbt ≤ 300 ms on mobile: 420 ms\n"
            "PASS maxMetric.inp ≤ 200 ms on mobile: 180 ms\n");
  EXPECT_EQ(suite["cases"][1]["passed"], true);

  // A flow without a title of its own is named once.
  audit::FlowResult untitled = Flow({Replay(Device::Mobile, 420)});
  untitled.Recording.Title = "search.json";
  Outcome one = Check(Parsed(R"([{"flow": "search.json", "step": 2, "maxMetric": {"tbt": 300}}])"),
                      {}, {}, nullptr, true, nullptr, true, std::vector<Device>{Device::Mobile},
                      std::vector<audit::FlowResult>{untitled});
  const std::string xml = JUnitXml(one, "https://a.example");
  EXPECT_NE(xml.find("<testcase classname=\"flow &quot;search.json&quot;\" name=\"step 2 "
                     "(timespan), rule 1\""),
            std::string::npos)
      << xml;
}

TEST(CheckFlows_Json, AFlowAssertionNamesItsStepAndNoPage) {
  const std::vector<audit::FlowResult> flows = {Flow({Replay(Device::Mobile, 420)})};
  Outcome o = Check(Parsed(R"([{"flow": "Search", "step": 2, "maxMetric": {"tbt": 300}}])"), {}, {},
                    nullptr, true, nullptr, true, std::vector<Device>{Device::Mobile}, flows);
  const nlohmann::json j = BudgetJson(o);
  EXPECT_EQ(j["assertions"], nlohmann::json::parse(R"json([
    {"page": null, "rule": 1, "key": "maxMetric.tbt", "limit": 300, "actual": 420,
     "level": "error", "passed": false,
     "flow": {"file": "search.json", "title": "Search", "step": 2, "mode": "timespan",
              "recorderSteps": "steps 3–5 (click, change, keyDown)"}}
  ])json"));
  EXPECT_EQ(j["passed"], false);
}

}  // namespace
}  // namespace kwa::budget
