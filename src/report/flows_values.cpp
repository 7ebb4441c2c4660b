#include "report/flows_values.h"

#include <algorithm>

#include "report/devices.h"
#include "report/display.h"
#include "report/flows_text.h"
#include "report/rules.h"

namespace kwa::report {
namespace {

using tpl::List;
using tpl::Record;
using tpl::Value;

const char* stateClass(audit::FlowStepState state) {
  switch (state) {
    case audit::FlowStepState::Measured:
      return "measured";
    case audit::FlowStepState::Failed:
      return "failed";
    case audit::FlowStepState::NotRun:
      break;
  }
  return "not-run";
}

/// What the dash in place of a value means, for its title and screen readers.
std::string whyNoValue(const audit::FlowStep& step) {
  switch (step.State) {
    case audit::FlowStepState::Measured:
      return NotInModeText(step.Mode);
    case audit::FlowStepState::Failed:
      return "not measured: the step failed";
    case audit::FlowStepState::NotRun:
      break;
  }
  return "not measured: the step did not run";
}

/// One value of a step. Every field is set on every cell, so a name the template looks up
/// never falls through to the step's or the flow's record.
Value cell(const audit::FlowStep& step, FlowColumn column) {
  const bool measured = step.State == audit::FlowStepState::Measured;
  const bool shown = measured && ModeMeasures(step.Mode, column);
  const bool score = IsScoreColumn(column);
  Record out;
  out.Set("Label", std::string(FlowColumnLabel(column)))
      .Set("Shown", shown)
      .Set("Why", shown ? std::string() : whyNoValue(step))
      .Set("Score", shown && score);
  if (shown && score) {
    const audit::Score s = FlowScore(step, column);
    out.Set("Class", HtmlClass(s))
        .Set("Dot", ScoreDot(s))
        .Set("Num", audit::ShownScore(s).value_or(-1))
        .Set("Text", FormatScore(s));
  } else {
    out.Set("Class", "na")
        .Set("Dot", "")
        .Set("Num", int64_t{-1})
        .Set("Text", shown ? FlowMetricText(step, column) : std::string(kNotInMode));
  }
  return out;
}

Value runValue(const audit::FlowRun* run, const audit::FlowRecording& recording,
               const std::string& device, const std::vector<FlowColumn>& columns) {
  Record out;
  out.Set("Device", device).Set("Replayed", run != nullptr).Set("NotReplayed", kFlowNotReplayed);
  List heads;
  for (FlowColumn c : columns) {
    heads.emplace_back(Record()
                           .Set("Label", std::string(FlowColumnLabel(c)))
                           .Set("Name", std::string(FlowColumnName(c))));
  }
  out.Set("Columns", std::move(heads));
  List steps;
  if (run != nullptr) {
    for (size_t i = 0; i < run->Steps.size(); ++i) {
      const audit::FlowStep& step = run->Steps[i];
      List cells, checks;
      for (FlowColumn c : columns) cells.emplace_back(cell(step, c));
      for (auto& check : FlowStepChecks(step)) checks.emplace_back(std::move(check));
      steps.emplace_back(Record()
                             .Set("Number", static_cast<int64_t>(i + 1))
                             .Set("Mode", std::string(audit::FlowModeName(step.Mode)))
                             .Set("Covers", audit::RecorderStepsText(step, recording))
                             .Set("State", FlowStepStateText(step, *run))
                             .Set("StateClass", stateClass(step.State))
                             .Set("Measured", step.State == audit::FlowStepState::Measured)
                             .Set("Cells", std::move(cells))
                             .Set("Checks", std::move(checks)));
    }
  }
  out.Set("ReportStem", run != nullptr ? run->ReportStem : std::string())
      .Set("ReportFile", run != nullptr ? FlowReportFile(*run) : std::string())
      .Set("NoReport", kNoFlowReport)
      .Set("Failure", run != nullptr ? FlowFailureText(*run, recording) : std::string())
      .Set("Steps", std::move(steps))
      .Set("NoSteps", kNoFlowSteps);
  return out;
}

}  // namespace

Value FlowsValue(const SiteReport& report) {
  List out;
  if (report.Flows.empty()) return out;
  const auto devices = ShownDevices(report);
  const auto columns = FlowColumns(report.Cfg);
  int64_t index = 0;
  for (const audit::FlowResult& flow : report.Flows) {
    const audit::FlowRecording& rec = flow.Recording;
    List runs;
    for (size_t i = 0; i < std::max<size_t>(devices.size(), 1); ++i) {
      const std::string device =
          devices.size() > 1 ? std::string(config::DeviceName(devices[i])) : std::string();
      runs.emplace_back(runValue(FlowRunOn(flow, devices, i), rec, device, columns));
    }
    out.emplace_back(Record()
                         .Set("Index", index++)
                         .Set("Title", rec.Title.empty() ? rec.Name : rec.Title)
                         .Set("Name", rec.Name)
                         .Set("Titled", !rec.Title.empty() && rec.Title != rec.Name)
                         .Set("Runs", std::move(runs)));
  }
  return out;
}

}  // namespace kwa::report
