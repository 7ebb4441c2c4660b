#include "report/flows_values.h"

#include <gtest/gtest.h>

#include "flows_report_support.h"
#include "report/html.h"
#include "test_support.h"

namespace kwa::report {
namespace {

using config::Device;
using testing::CountOf;
using testing::ScratchDir;
using testing::Slurp;

SiteReport Report(const std::string& dir, std::vector<audit::FlowResult> flows,
                  const std::string& preset = "mobile") {
  SiteReport report;
  report.Cfg.ReportDir = dir;
  report.Cfg.Domain = "shop.example";
  report.Cfg.Categories = "performance,seo,accessibility,best-practices";
  report.Cfg.Preset = preset;
  report.Flows = std::move(flows);
  return report;
}

std::string Dashboard(const SiteReport& report) {
  EXPECT_TRUE(GenerateHTML(report));
  return Slurp(report.Cfg.ReportDir + "/index.html");
}

/// The Flows section of the dashboard.
std::string FlowsSection(const std::string& page) {
  const size_t b = page.find("<section class=\"flows\"");
  if (b == std::string::npos) return "<no flows section>";
  return page.substr(b, page.find("</section>", b) - b);
}

/// The row of measured step `n` of the first table in `section`.
std::string StepRow(const std::string& section, int n) {
  const std::string head = "<th scope=\"row\">" + std::to_string(n) + "</th>";
  const size_t at = section.find(head);
  if (at == std::string::npos) return "<no row " + std::to_string(n) + ">";
  const size_t b = section.rfind("<tr", at);
  return section.substr(b, section.find("</tr>", at) - b);
}

const tpl::Value* Field(const tpl::Value& v, std::string_view name) {
  const auto* r = v.get<tpl::Record>();
  return r != nullptr ? r->Find(name) : nullptr;
}

TEST(FlowsValue, AnEmptyListWithoutFlows) {
  const tpl::Value v = FlowsValue(Report("", {}));
  ASSERT_NE(v.get<tpl::List>(), nullptr);
  EXPECT_TRUE(v.get<tpl::List>()->empty());
}

TEST(FlowsValue, FailedAndUnrunStepsHoldNoValueAndNoCheck) {
  const tpl::Value v = FlowsValue(Report("", {testing::FailingFlow()}));
  const tpl::Value& run = (*Field((*v.get<tpl::List>())[0], "Runs")->get<tpl::List>())[0];
  const auto& steps = *Field(run, "Steps")->get<tpl::List>();
  ASSERT_EQ(steps.size(), 5u);
  for (size_t i = 2; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(*Field(steps[i], "Measured")->get<bool>(), false);
    EXPECT_TRUE(Field(steps[i], "Checks")->get<tpl::List>()->empty());
    for (const tpl::Value& cell : *Field(steps[i], "Cells")->get<tpl::List>()) {
      EXPECT_EQ(*Field(cell, "Shown")->get<bool>(), false);
      EXPECT_EQ(*Field(cell, "Score")->get<bool>(), false);
      EXPECT_EQ(*Field(cell, "Num")->get<int64_t>(), -1);
      EXPECT_EQ(*Field(cell, "Text")->get<std::string>(), "\u2014");
    }
  }
  EXPECT_EQ(*Field(steps[2], "StateClass")->get<std::string>(), "failed");
  EXPECT_EQ(*Field(steps[3], "StateClass")->get<std::string>(), "not-run");
  // A measured step's score keeps the number the summary shows.
  const tpl::Value& perf = (*Field(steps[1], "Cells")->get<tpl::List>())[0];
  EXPECT_EQ(*Field(perf, "Num")->get<int64_t>(), 35);
  EXPECT_EQ(*Field(perf, "Class")->get<std::string>(), "red");
}

TEST(DashboardFlows, EachFlowIsATableOfItsStepsWithTheValuesOfTheirModes) {
  ScratchDir dir;
  const std::string page =
      Dashboard(Report(dir.Path(), {testing::MeasuredFlow(), testing::FailingFlow()}));
  const std::string section = FlowsSection(page);
  EXPECT_EQ(CountOf(page, "<section class=\"flows\""), 1u);
  // After the pages' table, before the site-wide blocks.
  EXPECT_LT(page.find("id=\"results\""), page.find("<section class=\"flows\""));
  EXPECT_LT(page.find("<section class=\"flows\""), page.find("Security Alerts (ZAP)"));

  EXPECT_EQ(CountOf(section, "<table class=\"flow-steps\">"), 2u);
  EXPECT_NE(section.find("<h3 id=\"flow-0-title\">Search the shop<code>search.json</code></h3>"),
            std::string::npos)
      << section;
  EXPECT_NE(section.find("<a class=\"rpt\" href=\"./flow_search.flow.report.html\""),
            std::string::npos);
  EXPECT_NE(section.find("<caption class=\"sr-only\">The measured steps of Search the shop; a "
                         "dash marks a value not measured</caption>"),
            std::string::npos);
  EXPECT_NE(section.find("<th scope=\"col\"><abbr title=\"Interaction to Next Paint\">INP</abbr>"),
            std::string::npos);

  const std::string nav = StepRow(section, 1);
  EXPECT_NE(nav.find("<span class=\"score green\">🟢 93</span>"), std::string::npos) << nav;
  EXPECT_NE(nav.find("<td>1.2\u00a0s</td>"), std::string::npos) << nav;
  EXPECT_NE(nav.find("<details><summary>2 failing</summary><ul><li>Image elements do not have "
                     "[alt] attributes</li><li>Links do not have a discernible name</li></ul>"
                     "</details>"),
            std::string::npos)
      << nav;
  const std::string timespan = StepRow(section, 2);
  EXPECT_NE(timespan.find("<span class=\"score na\">❓ N/A</span>"), std::string::npos) << timespan;
  EXPECT_NE(timespan.find("<td>180\u00a0ms</td>"), std::string::npos);
  // Its accessibility score and LCP are not what a timespan measures.
  EXPECT_EQ(CountOf(timespan, "title=\"not measured in a timespan\""), 4u) << timespan;
  EXPECT_EQ(CountOf(timespan, "class=\"score"), 1u) << timespan;
  EXPECT_EQ(timespan.find("9.9"), std::string::npos);
  EXPECT_NE(timespan.find("<span class=\"muted\">None</span>"), std::string::npos);
}

TEST(DashboardFlows, AFailedReplaySaysWhereAndItsFailedStepsShowNoScore) {
  ScratchDir dir;
  const std::string section = FlowsSection(Dashboard(Report(dir.Path(), {testing::FailingFlow()})));
  EXPECT_NE(
      section.find("<p class=\"flow-failed\">The replay failed at Recorder step 4 (click): No "
                   "element matches selector #buy</p>"),
      std::string::npos)
      << section;
  for (int n : {3, 4, 5}) {
    SCOPED_TRACE(n);
    const std::string row = StepRow(section, n);
    EXPECT_EQ(row.find("class=\"score"), std::string::npos) << row;
    EXPECT_EQ(row.find("<details>"), std::string::npos) << row;
    EXPECT_EQ(row.find("None"), std::string::npos) << row;
    EXPECT_EQ(CountOf(row, "<span class=\"not-shown\""), 9u) << row;
  }
  EXPECT_NE(StepRow(section, 3).find("<tr class=\"failed\">"), std::string::npos);
  EXPECT_NE(StepRow(section, 3)
                .find("<td class=\"state\">failed: No element matches selector "
                      "#buy</td>"),
            std::string::npos);
  EXPECT_NE(StepRow(section, 4)
                .find("<td class=\"state\">not run (the replay stopped at Recorder "
                      "step 4)</td>"),
            std::string::npos);
}

TEST(DashboardFlows, TwoDevicesGiveANamedTablePerDeviceInTheRunsOrder) {
  ScratchDir dir;
  const std::string section = FlowsSection(
      Dashboard(Report(dir.Path(), {testing::MeasuredFlow({Device::Mobile, Device::Desktop}, 0.41)},
                       "desktop,mobile")));
  const size_t desktop = section.find("<h4>desktop</h4>"), mobile = section.find("<h4>mobile</h4>");
  ASSERT_NE(desktop, std::string::npos) << section;
  ASSERT_NE(mobile, std::string::npos);
  EXPECT_LT(desktop, mobile);
  EXPECT_EQ(CountOf(section, "<table class=\"flow-steps\">"), 2u);
  EXPECT_NE(section.find("./flow_search.desktop.flow.report.html", desktop), std::string::npos);
  EXPECT_LT(section.find("./flow_search.desktop.flow.report.html"), mobile);
  EXPECT_NE(section.find("<caption class=\"sr-only\">The measured steps of Search the shop on "
                         "mobile;"),
            std::string::npos);
  EXPECT_GT(section.find("🔴 41"), mobile);
}

TEST(DashboardFlows, HostileTitlesNamesReasonsAndStemsAreEscaped) {
  ScratchDir dir;
  audit::FlowResult flow = testing::FailingFlow();
  flow.Recording.Title = "<img src=x onerror=alert(1)>";
  flow.Recording.Name = "\"><script>alert(2)</script>.json";
  flow.Runs[0].Reason = "<b>bold</b>";
  flow.Runs[0].ReportStem = "\" onmouseover=\"alert(3)";
  flow.Runs[0].Steps[2].Reason = "<i>x</i>";
  flow.Runs[0].Steps[0].Run.FailingChecks = {"<svg onload=alert(4)>"};
  const std::string page = Dashboard(Report(dir.Path(), {flow}));
  for (const char* raw :
       {"<img src=x", "<script>alert", "<b>bold", "onmouseover=\"alert", "<i>x", "<svg onload"}) {
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  }
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  EXPECT_NE(page.find("href=\"./%22%20onmouseover%3D%22alert%283%29.flow.report.html\""),
            std::string::npos);
  EXPECT_NE(page.find("failed: &lt;i&gt;x&lt;/i&gt;"), std::string::npos);
}

TEST(DashboardFlows, AReplayWithoutReportStepsOrDeviceSaysSo) {
  ScratchDir dir;
  audit::FlowResult flow = testing::MeasuredFlow({Device::Mobile});
  flow.Recording.Title = flow.Recording.Name;
  flow.Runs[0].ReportStem.clear();
  flow.Runs[0].Steps.clear();
  const std::string section = FlowsSection(Dashboard(Report(dir.Path(), {flow}, "mobile,desktop")));
  EXPECT_NE(section.find("<h3 id=\"flow-0-title\">search.json</h3>"), std::string::npos) << section;
  EXPECT_NE(section.find("No flow report: Lighthouse wrote none for this replay."),
            std::string::npos);
  EXPECT_NE(section.find("<p class=\"muted\">No step was measured.</p>"), std::string::npos);
  const size_t desktop = section.find("<h4>desktop</h4>");
  ASSERT_NE(desktop, std::string::npos) << section;
  EXPECT_NE(section.find("<p class=\"muted\">Not replayed on this device: the run stopped before "
                         "it.</p>",
                         desktop),
            std::string::npos)
      << section;
  EXPECT_EQ(section.find("<table"), std::string::npos);
}

TEST(DashboardFlows, ARunWithoutFlowsHasNoTraceOfThem) {
  ScratchDir dir;
  const std::string page = Dashboard(Report(dir.Path(), {}));
  for (const char* trace : {"Flows", "flows", "flow-steps", "Recorder"}) {
    EXPECT_EQ(page.find(trace), std::string::npos) << trace;
  }
}

}  // namespace
}  // namespace kwa::report
