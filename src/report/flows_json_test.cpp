#include "report/flows_json.h"

#include <gtest/gtest.h>

#include "compare/baseline.h"
#include "flow_support.h"
#include "platform/files.h"
#include "platform/process.h"
#include "report/results_json.h"
#include "test_support.h"

namespace kwa::report {
namespace {

using config::Device;
using kwa::testing::ScratchDir;
using nlohmann::json;

bool ValidatorPresent() {
  if (!platform::Exists("/usr/bin/python3")) return false;
  auto run = platform::Run("/usr/bin/python3", {"-c", "import jsonschema"});
  return run && run->Ok();
}

std::string SchemaErrors(const ScratchDir& dir, const json& document) {
  return kwa::testing::ResultsSchemaErrors(dir.Write("doc.json", document.dump()));
}

/// A two-device run of the shop journey: measured on mobile, failed at its search on desktop.
SiteReport FlowReport(const std::string& dir) {
  SiteReport report;
  report.Cfg.ReportDir = dir;
  report.Cfg.BaseURL = "https://a.example";
  report.Cfg.Domain = "a.example";
  report.Cfg.AuditDateISO = "2026-12-15T10:11:12+01:00";
  report.Cfg.Categories = "performance,seo,accessibility,best-practices";
  report.Cfg.Preset = "mobile,desktop";
  report.Method = "crawler";
  const auto shop = testing::ShopRecording();
  report.Flows = {testing::Flow(
      shop, {testing::MeasuredRun(shop, Device::Mobile, 0.815),
             testing::FailedRun(shop, Device::Desktop, 0.6, 4, "no element matches #q")})};
  return report;
}

TEST(FlowsJSON, EachStepHasTheValuesOfItsModeAndItsState) {
  ScratchDir dir;
  const json doc = ResultsDocument(FlowReport(dir.Path()));
  ASSERT_TRUE(doc.contains("flows"));
  ASSERT_EQ(doc["flows"].size(), 1u);
  const json& flow = doc["flows"][0];
  EXPECT_EQ(flow["file"], "shop.json");
  EXPECT_EQ(flow["title"], "Search the shop");
  EXPECT_EQ(flow["stem"], "flow_shop");
  ASSERT_EQ(flow["recorderSteps"].size(), 6u);
  EXPECT_EQ(flow["recorderSteps"][1],
            (json{{"index", 2}, {"type", "navigate"}, {"url", "https://a.example/"}}));
  EXPECT_EQ(flow["recorderSteps"][3], (json{{"index", 4}, {"type", "click"}}));

  const json& mobile = flow["runs"][0];
  EXPECT_EQ(mobile["device"], "mobile");
  EXPECT_EQ(mobile["complete"], true);
  EXPECT_EQ(mobile["failedAt"], nullptr);
  EXPECT_EQ(mobile["reason"], nullptr);
  EXPECT_EQ(mobile["reports"]["html"], "flow_shop.mobile.flow.report.html");
  const json& desktop = flow["runs"][1];
  EXPECT_EQ(desktop["failedAt"], (json{{"index", 4}, {"type", "click"}}));
  EXPECT_EQ(desktop["reason"], "no element matches #q");
  EXPECT_EQ(desktop["complete"], false);

  struct Case {
    const json* Run;
    size_t Step;
    json Want;  ///< the members compared
  };
  const Case cases[] = {
      {&mobile,
       0,
       {{"index", 1},
        {"mode", "navigation"},
        {"firstRecorderStep", 2},
        {"lastRecorderStep", 2},
        {"state", "measured"},
        {"reason", nullptr},
        {"report", "flow_shop.mobile.step1.report.html"},
        {"scores",
         {{"performance", 82}, {"seo", 90}, {"accessibility", 95}, {"best-practices", 100}}},
        {"metrics", {{"lcp", 1200.0}, {"cls", 0.01}, {"tbt", 150.0}}},
        {"failingChecks",
         {{{"id", "image-alt"}, {"title", "Image elements do not have `[alt]` attributes"}}}}}},
      {&mobile,
       2,
       {{"index", 3},
        {"mode", "timespan"},
        {"firstRecorderStep", 4},
        {"lastRecorderStep", 5},
        {"state", "measured"},
        {"reason", nullptr},
        {"report", "flow_shop.mobile.step3.report.html"},
        {"scores", {{"performance", 82}}},
        {"metrics", {{"inp", 80.0}, {"cls", 0.02}, {"tbt", 40.0}}},
        {"failingChecks", json::array()}}},
      {&mobile,
       4,
       {{"index", 5},
        {"mode", "snapshot"},
        {"firstRecorderStep", 6},
        {"lastRecorderStep", 6},
        {"state", "measured"},
        {"reason", nullptr},
        {"report", "flow_shop.mobile.step5.report.html"},
        {"scores", {{"seo", 90}, {"accessibility", 95}, {"best-practices", 100}}},
        {"metrics", json::object()},
        {"failingChecks",
         {{{"id", "label"}, {"title", "Form elements do not have associated labels"}}}}}},
      {&desktop,
       2,
       {{"index", 3},
        {"mode", "timespan"},
        {"firstRecorderStep", 4},
        {"lastRecorderStep", 5},
        {"state", "failed"},
        {"reason", "no element matches #q"},
        {"report", nullptr},
        {"scores", {{"performance", nullptr}}},
        {"metrics", {{"inp", nullptr}, {"cls", nullptr}, {"tbt", nullptr}}},
        {"failingChecks", json::array()}}},
      {&desktop,
       3,
       {{"index", 4},
        {"mode", "navigation"},
        {"firstRecorderStep", 6},
        {"lastRecorderStep", 6},
        {"state", "not run"},
        {"reason", "the replay ended at step 4"},
        {"report", nullptr},
        {"scores",
         {{"performance", nullptr},
          {"seo", nullptr},
          {"accessibility", nullptr},
          {"best-practices", nullptr}}},
        {"metrics", {{"lcp", nullptr}, {"cls", nullptr}, {"tbt", nullptr}}},
        {"failingChecks", json::array()}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((*c.Run)["steps"][c.Step], c.Want) << (*c.Run)["device"] << " step " << c.Step + 1;
  }
}

TEST(FlowsJSON, ARunWithoutFlowsWritesNoFlowsMember) {
  ScratchDir dir;
  SiteReport report = FlowReport(dir.Path());
  report.Flows.clear();
  const std::string text = ResultsText(report);
  EXPECT_EQ(text.find("flows"), std::string::npos) << text;
}

TEST(FlowsJSON, TheFileWithFlowsAndTheirComparisonFollowsItsSchema) {
  if (!ValidatorPresent()) GTEST_SKIP() << "python3-jsonschema missing (scripts/setup.sh)";
  ScratchDir dir;
  SiteReport report = FlowReport(dir.Path());
  // Compared with a run in which the flow was measured on mobile alone, and another flow ran.
  SiteReport before = FlowReport(dir.Path());
  const auto gone = testing::ShopRecording("gone.json", "Gone");
  before.Flows[0].Runs.pop_back();
  before.Flows.push_back(testing::Flow(gone, {}));
  auto baseline = compare::ParseBaseline(ResultsText(before), "a.example_20261214_093000");
  ASSERT_TRUE(baseline) << baseline.error().Message;
  const std::vector<audit::AuditResult> pages;
  report.Changes = compare::Compare(
      *baseline,
      {.Pages = &pages, .Devices = {Device::Mobile, Device::Desktop}, .Flows = &report.Flows});
  ASSERT_EQ(report.Changes->Flows.size(), 2u);

  json doc = ResultsDocument(report);
  EXPECT_EQ(SchemaErrors(dir, doc), "");
  EXPECT_EQ(doc["comparison"]["flows"][1]["presence"], "not run");
  EXPECT_EQ(doc["comparison"]["flows"][0]["runs"][1]["presence"], "new");

  // The schema holds each mode to its own values and each state to its own members.
  json& steps = doc["flows"][0]["runs"][0]["steps"];
  steps[2]["scores"]["seo"] = 90;     // a timespan scores performance only
  steps[4]["metrics"]["lcp"] = 1000;  // a snapshot has no metric
  steps[0]["metrics"].erase("lcp");   // a navigation has its LCP, null or not
  steps[1]["state"] = "done";
  doc["flows"][0]["runs"][1]["steps"][3]["failingChecks"] =
      json::array({{{"id", "x"}, {"title", "y"}}});  // a step not run found nothing
  doc["comparison"]["flows"][0]["runs"][0]["steps"][0]["outcome"] = "unchanged";
  const std::string errors = SchemaErrors(dir, doc);
  EXPECT_NE(errors.find("'performance' was expected"), std::string::npos) << errors;
  // The wording of an empty object's or list's error differs between the validator's
  // versions: the place named is what is checked.
  EXPECT_NE(errors.find("['flows', 0, 'runs', 0, 'steps', 4, 'metrics'] {'lcp': 1000}"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("'lcp' is a required property"), std::string::npos) << errors;
  EXPECT_NE(errors.find("'done' is not one of"), std::string::npos) << errors;
  EXPECT_NE(errors.find("['flows', 0, 'runs', 1, 'steps', 3, 'failingChecks'] [{'id': 'x'"),
            std::string::npos)
      << errors;
  // The comparison is null or an object: the validator names the member as a whole.
  EXPECT_NE(errors.find("\n['comparison'] "), std::string::npos) << errors;
}

}  // namespace
}  // namespace kwa::report
