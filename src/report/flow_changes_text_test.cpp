#include "report/flow_changes_text.h"

#include <gtest/gtest.h>

#include "compare/baseline.h"
#include "flow_support.h"
#include "platform/files.h"
#include "report/changes_markdown.h"
#include "report/dashboard_values.h"
#include "report/html.h"
#include "report/results_json.h"
#include "test_support.h"

namespace kwa::report {
namespace {

using config::Device;
using testing::FailedRun;
using testing::Flow;
using testing::MeasuredRun;
using testing::ShopRecording;

/// The comparison of `now` (on `devices`) with a run of `before` on `preset`, as the pipeline
/// makes it: the baseline read back from its results.json.
compare::Comparison Compared(std::vector<audit::FlowResult> before, const std::string& preset,
                             const std::vector<audit::FlowResult>& now,
                             const std::vector<Device>& devices) {
  SiteReport run;
  run.Cfg.Preset = preset;
  run.Flows = std::move(before);
  auto b = compare::ParseBaseline(ResultsText(run), "a.example_20261214_093000");
  EXPECT_TRUE(b) << b.error().Message;
  static const std::vector<audit::AuditResult> kNoPages;
  compare::CurrentRun current{.Pages = &kNoPages, .Devices = devices, .Flows = &now};
  return compare::Compare(b ? *b : compare::Baseline{}, current);
}

TEST(FlowChangesMarkdown, OneLinePerChangeFlowByFlow) {
  const auto shop = ShopRecording("shop.json", "Search <the> shop");
  const auto fresh = ShopRecording("new.json", "New");
  const auto gone = ShopRecording("gone.json", "Gone");
  audit::FlowRun lostSEO = MeasuredRun(shop, Device::Desktop, 0.9);
  lostSEO.Steps[4].Run.SEO = audit::NotAvailable();
  struct Case {
    const char* Name;
    std::vector<audit::FlowResult> Before;
    std::string Preset;
    std::vector<audit::FlowResult> Now;
    std::vector<Device> Devices;
    std::string Want;
  };
  const Case cases[] = {
      {"nothing moved: no part at all",
       {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.7)})},
       "mobile",
       {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.7)})},
       {Device::Mobile},
       ""},
      {"one device: moves, within noise marked, steps no longer measured",
       {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.7)})},
       "mobile",
       {Flow(shop, {FailedRun(shop, Device::Mobile, 0.73, 4, "no element matches `#q`")})},
       {Device::Mobile},
       "### Flows\n\n"
       "- Search \\<the> shop (`shop.json`): step 1, navigation of step 2 (navigate): "
       "Performance ▲ 3 (70 → 73, within noise)\n"
       "- Search \\<the> shop (`shop.json`): step 2, navigation of step 3 (click): "
       "Performance ▲ 3 (70 → 73, within noise)\n"
       "- Search \\<the> shop (`shop.json`): step 3, timespan of steps 4–5 (click, change): "
       "no longer measured: failed: no element matches \\`#q\\`\n"
       "- Search \\<the> shop (`shop.json`): step 4, navigation of step 6 (keyDown): "
       "no longer measured: not run: the replay ended at step 4\n"
       "- Search \\<the> shop (`shop.json`): step 5, snapshot after step 6: "
       "no longer measured: not run: the replay ended at step 4\n\n"},
      {"two devices: each line names its device; flows and devices new or not run",
       {Flow(shop, {MeasuredRun(shop, Device::Desktop, 0.8)}), Flow(gone, {})},
       "mobile,desktop",
       {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.8), lostSEO}), Flow(fresh, {})},
       {Device::Mobile, Device::Desktop},
       "### Flows\n\n"
       "- Search \\<the> shop (`shop.json`): mobile: new, not compared\n"
       "- Search \\<the> shop (`shop.json`): desktop: step 1, navigation of step 2 (navigate): "
       "Performance ▲ 10 (80 → 90)\n"
       "- Search \\<the> shop (`shop.json`): desktop: step 2, navigation of step 3 (click): "
       "Performance ▲ 10 (80 → 90)\n"
       "- Search \\<the> shop (`shop.json`): desktop: step 3, timespan of steps 4–5 (click, "
       "change): Performance ▲ 10 (80 → 90)\n"
       "- Search \\<the> shop (`shop.json`): desktop: step 4, navigation of step 6 (keyDown): "
       "Performance ▲ 10 (80 → 90)\n"
       "- Search \\<the> shop (`shop.json`): desktop: step 5, snapshot after step 6: "
       "no longer measured: no SEO score\n"
       "- New (`new.json`): new, not compared\n"
       "- Gone (`gone.json`): not run in this run\n\n"},
  };
  for (const Case& c : cases) {
    const compare::Comparison cmp = Compared(c.Before, c.Preset, c.Now, c.Devices);
    EXPECT_EQ(FlowChangesMarkdown(cmp), c.Want) << c.Name;
    // The summary's Changes section carries the part, and a flow change is a change.
    const std::string section = ChangesMarkdown(cmp);
    EXPECT_EQ(section.find("Nothing changed") == std::string::npos, !c.Want.empty()) << c.Name;
    if (!c.Want.empty()) {
      EXPECT_NE(section.find(c.Want), std::string::npos) << section;
    }
  }
}

TEST(FlowChangesPanel, TheDashboardAndThePdfShowTheSameLines) {
  const auto shop = ShopRecording("shop.json", "Search <the> shop");
  const compare::Comparison cmp = Compared(
      {Flow(shop, {MeasuredRun(shop, Device::Mobile, 0.7)})}, "mobile",
      {Flow(shop, {FailedRun(shop, Device::Mobile, 0.9, 6, "timed out")})}, {Device::Mobile});

  const tpl::Value panel = ChangesValue(cmp);
  std::vector<std::string> panelLines;
  for (const auto& item : *panel.get<tpl::Record>()->Find("Flows")->get<tpl::List>()) {
    const tpl::Record& r = *item.get<tpl::Record>();
    panelLines.push_back(*r.Find("What")->get<std::string>() + " | " +
                         *r.Find("Change")->get<std::string>() + " | " +
                         *r.Find("Class")->get<std::string>());
  }
  EXPECT_EQ(panelLines,
            (std::vector<std::string>{
                "step 1, navigation of step 2 (navigate) | Performance ▲ 20 (70 → 90) | up",
                "step 2, navigation of step 3 (click) | Performance ▲ 20 (70 → 90) | up",
                "step 3, timespan of steps 4–5 (click, change) | Performance ▲ 20 (70 → 90) | up",
                "step 4, navigation of step 6 (keyDown) | no longer measured: failed: timed out "
                "| down",
                "step 5, snapshot after step 6 | no longer measured: not run: the replay ended at "
                "step 6 | down"}));

  std::vector<std::string> rows;
  const tpl::Value table = ChangeRows(cmp);
  for (const auto& row : *table.get<tpl::List>()) {
    const tpl::Record& r = *row.get<tpl::Record>();
    rows.push_back(
        *r.Find("Where")->get<std::string>() + " | " + *r.Find("What")->get<std::string>() + " | " +
        *r.Find("Change")->get<std::string>() + " | " + *r.Find("Class")->get<std::string>());
  }
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0],
            "shop.json | flow Search <the> shop: step 1, navigation of step 2 (navigate), "
            "Performance | 70 → 90  ▲ 20 | up");
  EXPECT_EQ(rows[3],
            "shop.json | flow Search <the> shop: step 4, navigation of step 6 (keyDown) | no "
            "longer measured: failed: timed out | down");

  // The dashboard's Changes panel shows them, escaped.
  kwa::testing::ScratchDir dir;
  SiteReport report;
  report.Cfg.ReportDir = dir.Path();
  report.Cfg.Domain = "a.example";
  report.Cfg.BaseURL = "https://a.example";
  report.Changes = cmp;
  ASSERT_TRUE(GenerateHTML(report));
  auto page = platform::ReadFile(dir.Path() + "/index.html");
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("<h3>Flows</h3>"), std::string::npos);
  EXPECT_NE(page->find("Search &lt;the&gt; shop (<code>shop.json</code>): step 4, navigation of "
                       "step 6 (keyDown): no longer measured: failed: timed out</li>"),
            std::string::npos);
}

TEST(FlowChangesPanel, AComparisonWithoutFlowsHasNoFlowLines) {
  compare::Comparison none;
  EXPECT_TRUE(FlowChangeLines(none).empty());
  EXPECT_TRUE(ChangesValue(none).get<tpl::Record>()->Find("Flows")->get<tpl::List>()->empty());
  EXPECT_EQ(ChangesMarkdown(none).find("Flows"), std::string::npos);
}

}  // namespace
}  // namespace kwa::report
