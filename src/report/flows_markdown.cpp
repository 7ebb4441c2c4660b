#include "report/flows_markdown.h"

#include <algorithm>

#include "report/devices.h"
#include "report/display.h"
#include "report/flows_text.h"
#include "report/markdown_escape.h"
#include "report/markup.h"
#include "report/rules.h"

namespace kwa::report {
namespace {

using md::Place;

/// A step's cell in one column: the mark and score, or the metric's text, in the step's mode;
/// a dash for a value the mode does not measure and for every value of a step not measured.
std::string valueCell(const audit::FlowStep& step, FlowColumn column) {
  if (step.State != audit::FlowStepState::Measured || !ModeMeasures(step.Mode, column)) {
    return kNotInMode;
  }
  if (IsScoreColumn(column)) {
    const audit::Score score = FlowScore(step, column);
    return ScoreDot(score) + " " + FormatScore(score);
  }
  return md::Text(FlowMetricText(step, column), Place::Cell);
}

std::string stateCell(const audit::FlowStep& step, const audit::FlowRun& run) {
  const std::string text = md::Text(FlowStepStateText(step, run), Place::Cell);
  return step.State == audit::FlowStepState::Failed ? "❌ " + text : text;
}

void stepsTable(std::string& out, const audit::FlowRun& run, const audit::FlowRecording& recording,
                const std::vector<FlowColumn>& columns) {
  if (run.Steps.empty()) {
    out += std::string("_") + kNoFlowSteps + "_\n\n";
    return;
  }
  out += "| Step | Mode | Recorder steps | State |";
  for (FlowColumn c : columns) out += " " + std::string(FlowColumnLabel(c)) + " |";
  out += "\n|:----:|------|----------------|-------|";
  for (size_t i = 0; i < columns.size(); ++i) out += ":---:|";
  out += "\n";
  for (size_t i = 0; i < run.Steps.size(); ++i) {
    const audit::FlowStep& step = run.Steps[i];
    out += "| " + std::to_string(i + 1) + " | " + std::string(audit::FlowModeName(step.Mode)) +
           " | " + md::Text(audit::RecorderStepsText(step, recording), Place::Cell) + " | " +
           stateCell(step, run) + " |";
    for (FlowColumn c : columns) out += " " + valueCell(step, c) + " |";
    out += "\n";
  }
  out += "\n";
}

/// The failing checks of each measured step, the first few of each.
void failingChecks(std::string& out, const audit::FlowRun& run) {
  std::string lines;
  for (size_t i = 0; i < run.Steps.size(); ++i) {
    const std::vector<std::string> checks = FlowStepChecks(run.Steps[i]);
    if (checks.empty()) continue;
    lines += "- Step " + std::to_string(i + 1) + ": ";
    const size_t n = std::min(checks.size(), kFlowChecksListed);
    for (size_t k = 0; k < n; ++k) lines += (k > 0 ? " · " : "") + md::Text(checks[k], Place::Line);
    if (checks.size() > n) lines += " · and " + std::to_string(checks.size() - n) + " more";
    lines += "\n";
  }
  if (lines.empty()) return;
  out += "**Failing checks**\n\n" + lines + "\n";
}

void replay(std::string& out, const audit::FlowRun& run, const audit::FlowRecording& recording,
            const std::vector<FlowColumn>& columns) {
  if (const std::string file = FlowReportFile(run); !file.empty()) {
    out += "Flow report: [" + md::Code(file, Place::Line) + "](" + EscapeURLPart(file) + ")\n\n";
  } else {
    out += std::string("_") + kNoFlowReport + "_\n\n";
  }
  if (const std::string failure = FlowFailureText(run, recording); !failure.empty()) {
    out += "> ❌ " + md::Text(failure, Place::Line) + "\n\n";
  }
  stepsTable(out, run, recording, columns);
  failingChecks(out, run);
}

}  // namespace

std::string FlowsMarkdown(const SiteReport& report) {
  if (report.Flows.empty()) return "";
  const auto devices = ShownDevices(report);
  const auto columns = FlowColumns(report.Cfg);
  std::string out = "## Flows\n\n";
  out += std::string("_") + kFlowsIntro + "_\n\n";
  for (const audit::FlowResult& flow : report.Flows) {
    const audit::FlowRecording& rec = flow.Recording;
    out += "### ";
    if (rec.Title.empty() || rec.Title == rec.Name) {
      out += md::Code(rec.Name, Place::Line);
    } else {
      out += md::Text(rec.Title, Place::Line) + " — " + md::Code(rec.Name, Place::Line);
    }
    out += "\n\n";
    const size_t shown = std::max<size_t>(devices.size(), 1);
    for (size_t i = 0; i < shown; ++i) {
      // With several devices each has its block under its name, in the run's order.
      if (devices.size() > 1) out += "#### " + std::string(config::DeviceName(devices[i])) + "\n\n";
      const audit::FlowRun* run = FlowRunOn(flow, devices, i);
      if (run == nullptr) {
        out += std::string("_") + kFlowNotReplayed + "_\n\n";
        continue;
      }
      replay(out, *run, rec, columns);
    }
  }
  return out;
}

}  // namespace kwa::report
