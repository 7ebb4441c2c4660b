#include "report/flows_markdown.h"

#include <gtest/gtest.h>

#include "flows_report_support.h"
#include "report/markdown.h"
#include "test_support.h"

namespace kwa::report {
namespace {

using config::Device;
using testing::CountOf;

SiteReport Report(std::vector<audit::FlowResult> flows, const std::string& preset = "mobile") {
  SiteReport report;
  report.Cfg.Categories = "performance,seo,accessibility,best-practices";
  report.Cfg.Preset = preset;
  report.Flows = std::move(flows);
  return report;
}

/// The table row of measured step `n` in `text`, from its "| n |" to the end of its line.
std::string Row(const std::string& text, int n) {
  const size_t at = text.find("\n| " + std::to_string(n) + " |");
  if (at == std::string::npos) return "<no row " + std::to_string(n) + ">";
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(FlowsMarkdown, NothingWithoutFlows) {
  EXPECT_EQ(FlowsMarkdown(Report({})), "");
}

TEST(FlowsMarkdown, AMeasuredFlowShowsEachStepsModeRecorderStepsAndTheValuesOfItsModeOnly) {
  const std::string text = FlowsMarkdown(Report({testing::MeasuredFlow()}));
  EXPECT_EQ(
      text,
      "## Flows\n\n"
      "_Journeys recorded in the browser's recorder, replayed and measured by Lighthouse's "
      "user-flow mode: a page load as a navigation, the interactions between two loads as a "
      "timespan, the state reached as a snapshot. A dash marks a value not measured: one "
      "the step's mode does not measure, or any value of a step that failed or did not "
      "run._\n\n"
      "### Search the shop — `search.json`\n\n"
      "Flow report: [`flow_search.flow.report.html`](flow_search.flow.report.html)\n\n"
      "| Step | Mode | Recorder steps | State | Perf | SEO | A11y | BP | LCP | CLS | TBT | "
      "INP |\n"
      "|:----:|------|----------------|-------|:---:|:---:|:---:|:---:|:---:|:---:|:---:|:---:|"
      "\n"
      "| 1 | navigation | step 1 (navigate) | measured | 🟢 93 | 🟠 50 | 🟠 88 | 🟢 100 | "
      "1.2\u00a0s | 0.01 | 40\u00a0ms | — |\n"
      "| 2 | timespan | steps 2–4 (click, change, keyDown) | measured | ❓ N/A | — | — | — | "
      "— | 0.002 | 120\u00a0ms | 180\u00a0ms |\n"
      "| 3 | snapshot | after step 4 | measured | — | 🔴 45 | 🟢 95 | 🟠 79 |"
      " — | — | — | — |\n\n"
      "**Failing checks**\n\n"
      "- Step 1: Image elements do not have [alt] attributes · Links do not have a "
      "discernible name\n"
      "- Step 3: Check 1 · Check 2 · Check 3 · Check 4 · Check 5 · and 2 more\n\n");
}

TEST(FlowsMarkdown, AFailedReplaySaysWhereAndWhyAndItsFailedAndUnrunStepsShowNoValue) {
  const std::string text = FlowsMarkdown(Report({testing::FailingFlow()}));
  EXPECT_NE(text.find("> ❌ The replay failed at Recorder step 4 (click): No element matches "
                      "selector #buy\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(
      Row(text, 2),
      "| 2 | navigation | step 2 (click) | measured | 🔴 35 | 🟠 50 | 🟠 88 | 🟢 100 | "
      "1.2\u00a0s | 0.01 | 40\u00a0ms | — |");
  EXPECT_EQ(Row(text, 3),
            "| 3 | timespan | steps 3–5 (click, click, change) | ❌ failed: No element matches "
            "selector #buy | — | — | — | — | — | — | — | — |");
  EXPECT_EQ(Row(text, 4),
            "| 4 | navigation | step 6 (click) | not run (the replay stopped at Recorder step 4) "
            "| — | — | — | — | — | — | — | — |");
  EXPECT_EQ(Row(text, 5),
            "| 5 | snapshot | after step 6 | not run (the replay stopped at Recorder step 4) | — "
            "| — | — | — | — | — | — | — |");
  // Only the measured steps list failing checks.
  EXPECT_NE(text.find("- Step 1: "), std::string::npos);
  EXPECT_NE(text.find("- Step 2: "), std::string::npos);
  EXPECT_EQ(text.find("- Step 3"), std::string::npos);
  EXPECT_EQ(text.find("A check of a failed step"), std::string::npos);
}

TEST(FlowsMarkdown, TwoDevicesGiveOneNamedBlockPerDeviceInTheRunsOrder) {
  for (const std::string preset : {"mobile,desktop", "desktop,mobile"}) {
    SCOPED_TRACE(preset);
    // Replayed desktop first: the run's order decides, not the record's.
    const std::string text = FlowsMarkdown(
        Report({testing::MeasuredFlow({Device::Desktop, Device::Mobile}, 0.41)}, preset));
    const size_t mobile = text.find("#### mobile\n\nFlow report: [`flow_search.mobile.flow");
    const size_t desktop = text.find("#### desktop\n\nFlow report: [`flow_search.desktop.flow");
    ASSERT_NE(mobile, std::string::npos) << text;
    ASSERT_NE(desktop, std::string::npos) << text;
    EXPECT_EQ(mobile < desktop, preset == "mobile,desktop");
    // Desktop's navigation scored 41 and mobile's 93: each under its own heading.
    const std::string mobileBlock =
        text.substr(mobile, desktop > mobile ? desktop - mobile : std::string::npos);
    EXPECT_NE(mobileBlock.find("| measured | 🟢 93 |"), std::string::npos) << mobileBlock;
    EXPECT_EQ(mobileBlock.find("🔴 41"), std::string::npos) << mobileBlock;
    EXPECT_EQ(CountOf(text, "| 1 | navigation |"), 2u);
  }
}

TEST(FlowsMarkdown, ADeviceTheFlowWasNotReplayedOnSaysSo) {
  const std::string text =
      FlowsMarkdown(Report({testing::MeasuredFlow({Device::Mobile})}, "mobile,desktop"));
  EXPECT_NE(text.find("#### desktop\n\n_Not replayed on this device: the run stopped before "
                      "it._\n\n"),
            std::string::npos)
      << text;
}

TEST(FlowsMarkdown, AReplayWithoutReportOrStepsSaysSo) {
  audit::FlowResult flow = testing::MeasuredFlow();
  flow.Recording.Title = flow.Recording.Name;  // a recording without a title of its own
  flow.Runs[0].ReportStem.clear();
  flow.Runs[0].Steps.clear();
  flow.Runs[0].Reason = "Chromium did not start";
  EXPECT_EQ(FlowsMarkdown(Report({flow})).substr(FlowsMarkdown(Report({flow})).find("### ")),
            "### `search.json`\n\n"
            "_No flow report: Lighthouse wrote none for this replay._\n\n"
            "> ❌ The replay could not run: Chromium did not start\n\n"
            "_No step was measured._\n\n");
}

TEST(FlowsMarkdown, OutsideTextsCannotBreakTheHeadingTheTableOrTheList) {
  audit::FlowResult flow = testing::FailingFlow();
  flow.Recording.Title = "Buy | <b>now</b>\n# not a heading";
  flow.Recording.Name = "a`b.json";
  flow.Runs[0].Steps[2].Reason = "selector `a|b`\nnext line";
  flow.Runs[0].Steps[0].Run.FailingChecks = {"Uses <script>\n- not an item"};
  const std::string text = FlowsMarkdown(Report({flow}));
  EXPECT_NE(text.find("### Buy | \\<b>now\\</b> # not a heading — ``a`b.json``\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(Row(text, 3),
            "| 3 | timespan | steps 3–5 (click, click, change) | ❌ failed: selector \\`a\\|b\\` "
            "next line | — | — | — | — | — | — | — | — |");
  EXPECT_NE(text.find("- Step 1: Uses \\<script> - not an item\n"), std::string::npos) << text;
}

TEST(Markdown, TheFlowsStandAfterThePagesLighthouseSectionsAndARunWithoutFlowsHasNone) {
  testing::ScratchDir dir;
  SiteReport report = Report({testing::MeasuredFlow()});
  report.Cfg.ReportDir = dir.Path();
  ASSERT_TRUE(GenerateMarkdown(report));
  const std::string doc = testing::Slurp(dir.Path() + "/summary.md");
  const size_t checks = doc.find("## Quality Issues"), flows = doc.find("## Flows\n"),
               security = doc.find("## 🔒 Security Analysis");
  ASSERT_NE(flows, std::string::npos) << doc;
  EXPECT_LT(checks, flows);
  EXPECT_LT(flows, security);
  EXPECT_EQ(CountOf(doc, "## Flows"), 1u);

  report.Flows.clear();
  ASSERT_TRUE(GenerateMarkdown(report));
  EXPECT_EQ(testing::Slurp(dir.Path() + "/summary.md").find("Flows"), std::string::npos);
}

}  // namespace
}  // namespace kwa::report
