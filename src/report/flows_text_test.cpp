#include "report/flows_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "flows_report_support.h"

namespace kwa::report {
namespace {

using audit::FlowMode;
using audit::FlowStepState;
using C = FlowColumn;

TEST(FlowColumns, TheRunsCategoriesInThePagesOrderThenTheMetrics) {
  const struct {
    const char* categories;
    std::vector<FlowColumn> want;
  } cases[] = {
      {"performance,seo,accessibility,best-practices",
       {C::Performance, C::SEO, C::Accessibility, C::BestPractices, C::LCP, C::CLS, C::TBT,
        C::INP}},
      {"best-practices, accessibility",
       {C::Accessibility, C::BestPractices, C::LCP, C::CLS, C::TBT, C::INP}},
      {"seo", {C::SEO, C::LCP, C::CLS, C::TBT, C::INP}},
      // No category Lighthouse knows: it measured them all.
      {"",
       {C::Performance, C::SEO, C::Accessibility, C::BestPractices, C::LCP, C::CLS, C::TBT,
        C::INP}},
      {"pwa",
       {C::Performance, C::SEO, C::Accessibility, C::BestPractices, C::LCP, C::CLS, C::TBT,
        C::INP}},
  };
  for (const auto& c : cases) {
    config::Config cfg;
    cfg.Categories = c.categories;
    EXPECT_EQ(FlowColumns(cfg), c.want) << c.categories;
  }
}

TEST(ModeMeasures, EachModeShowsWhatLighthouseMeasuresInItAndNothingElse) {
  const C all[] = {C::Performance, C::SEO, C::Accessibility, C::BestPractices,
                   C::LCP,         C::CLS, C::TBT,           C::INP};
  const struct {
    FlowMode mode;
    std::vector<FlowColumn> measured;
  } cases[] = {
      {FlowMode::Navigation,
       {C::Performance, C::SEO, C::Accessibility, C::BestPractices, C::LCP, C::CLS, C::TBT}},
      {FlowMode::Timespan, {C::Performance, C::CLS, C::TBT, C::INP}},
      {FlowMode::Snapshot, {C::SEO, C::Accessibility, C::BestPractices}},
  };
  for (const auto& c : cases) {
    for (C column : all) {
      const bool want = std::find(c.measured.begin(), c.measured.end(), column) != c.measured.end();
      EXPECT_EQ(ModeMeasures(c.mode, column), want)
          << audit::FlowModeName(c.mode) << " " << FlowColumnName(column);
    }
  }
}

TEST(FlowStepStateText, AFailedOrUnrunStepSaysWhyAndNeverReadsAsMeasured) {
  audit::FlowRun stopped;
  stopped.FailedAt = 4;
  audit::FlowRun unfinished;  // ended at no Recorder step (an interrupt, say)
  const struct {
    FlowStepState state;
    const char* reason;
    const audit::FlowRun* run;
    const char* want;
  } cases[] = {
      {FlowStepState::Measured, "", &stopped, "measured"},
      {FlowStepState::Failed, "Timed out after 30 s", &stopped, "failed: Timed out after 30 s"},
      {FlowStepState::Failed, "", &stopped, "failed"},
      {FlowStepState::NotRun, "", &stopped, "not run (the replay stopped at Recorder step 4)"},
      {FlowStepState::NotRun, "anything", &stopped,
       "not run (the replay stopped at Recorder step 4)"},
      {FlowStepState::NotRun, "interrupted", &unfinished, "not run: interrupted"},
      {FlowStepState::NotRun, "", &unfinished, "not run"},
  };
  for (const auto& c : cases) {
    audit::FlowStep step;
    step.State = c.state;
    step.Reason = c.reason;
    EXPECT_EQ(FlowStepStateText(step, *c.run), c.want);
  }
}

TEST(FlowFailureText, NamesTheRecorderStepItsTypeAndWhy) {
  const audit::FlowResult flow = testing::FailingFlow();
  EXPECT_EQ(FlowFailureText(flow.Runs[0], flow.Recording),
            "The replay failed at Recorder step 4 (click): No element matches selector #buy");

  audit::FlowRun run = flow.Runs[0];
  run.FailedAt = 9;  // past the recording's steps: no type to name
  EXPECT_EQ(FlowFailureText(run, flow.Recording),
            "The replay failed at Recorder step 9: No element matches selector #buy");
  run.FailedAt = 0;  // stopped after measuring something, at no step
  EXPECT_EQ(FlowFailureText(run, flow.Recording),
            "The replay stopped: No element matches selector #buy");
  for (auto& step : run.Steps) step.State = FlowStepState::NotRun;
  run.Reason = "Chromium did not start";
  EXPECT_EQ(FlowFailureText(run, flow.Recording),
            "The replay could not run: Chromium did not start");
  run.Reason.clear();
  EXPECT_EQ(FlowFailureText(run, flow.Recording), "");
  EXPECT_EQ(FlowFailureText(testing::MeasuredFlow().Runs[0], flow.Recording), "");
}

TEST(FlowReportFiles, NamedFromTheReportStemAndNoneWithoutOne) {
  audit::FlowRun run;
  run.ReportStem = "flow_search.desktop";
  EXPECT_EQ(FlowReportFile(run), "flow_search.desktop.flow.report.html");
  EXPECT_EQ(FlowStepStem(run, 3), "flow_search.desktop.step3");
  run.ReportStem.clear();
  EXPECT_EQ(FlowReportFile(run), "");
  EXPECT_EQ(FlowStepStem(run, 3), "");
}

TEST(FlowRunOn, OneDeviceTakesTheOnlyReplayAndSeveralTakeEachDevicesOwn) {
  using config::Device;
  const audit::FlowResult one = testing::MeasuredFlow({Device::Desktop});
  EXPECT_EQ(FlowRunOn(one, {Device::Mobile}, 0), &one.Runs[0]);
  EXPECT_EQ(FlowRunOn(one, {Device::Mobile}, 1), nullptr);
  EXPECT_EQ(FlowRunOn(one, {}, 0), &one.Runs[0]);

  const audit::FlowResult two = testing::MeasuredFlow({Device::Desktop, Device::Mobile});
  const std::vector<Device> devices = {Device::Mobile, Device::Desktop};
  EXPECT_EQ(FlowRunOn(two, devices, 0), &two.Runs[1]);
  EXPECT_EQ(FlowRunOn(two, devices, 1), &two.Runs[0]);
  // A device the run did not reach has no replay.
  const audit::FlowResult mobileOnly = testing::MeasuredFlow({Device::Mobile});
  EXPECT_EQ(FlowRunOn(mobileOnly, devices, 1), nullptr);
}

TEST(FlowStepChecks, OnlyAMeasuredStepHasFailingChecks) {
  const audit::FlowResult flow = testing::FailingFlow();
  EXPECT_EQ(FlowStepChecks(flow.Runs[0].Steps[0]).size(), 2u);
  EXPECT_TRUE(FlowStepChecks(flow.Runs[0].Steps[2]).empty());  // failed, with a check kept

  audit::FlowStep titlesOnly;
  titlesOnly.State = FlowStepState::Measured;
  titlesOnly.Run.FailingAudits = {{"image-alt", "Image alt"}, {"no-title", ""}};
  EXPECT_EQ(FlowStepChecks(titlesOnly), (std::vector<std::string>{"Image alt", "no-title"}));
}

}  // namespace
}  // namespace kwa::report
