#include "report/flows_text.h"

#include <algorithm>

#include "platform/text.h"
#include "report/display.h"

namespace kwa::report {
namespace {

using audit::FlowMode;

constexpr FlowColumn kScoreColumns[] = {FlowColumn::Performance, FlowColumn::SEO,
                                        FlowColumn::Accessibility, FlowColumn::BestPractices};
constexpr FlowColumn kMetricColumns[] = {FlowColumn::LCP, FlowColumn::CLS, FlowColumn::TBT,
                                         FlowColumn::INP};

/// Lighthouse's key of a score column's category.
std::string_view categoryKey(FlowColumn column) {
  switch (column) {
    case FlowColumn::Performance:
      return "performance";
    case FlowColumn::SEO:
      return "seo";
    case FlowColumn::Accessibility:
      return "accessibility";
    case FlowColumn::BestPractices:
      return "best-practices";
    default:
      return "";
  }
}

}  // namespace

std::vector<FlowColumn> FlowColumns(const config::Config& cfg) {
  const std::vector<std::string> asked = platform::SplitList(cfg.Categories);
  std::vector<FlowColumn> out;
  for (FlowColumn c : kScoreColumns) {
    if (std::find(asked.begin(), asked.end(), categoryKey(c)) != asked.end()) out.push_back(c);
  }
  // A list that names no category Lighthouse knows measured them all (its default).
  if (out.empty()) out.assign(std::begin(kScoreColumns), std::end(kScoreColumns));
  out.insert(out.end(), std::begin(kMetricColumns), std::end(kMetricColumns));
  return out;
}

std::string_view FlowColumnLabel(FlowColumn column) {
  switch (column) {
    case FlowColumn::Performance:
      return "Perf";
    case FlowColumn::SEO:
      return "SEO";
    case FlowColumn::Accessibility:
      return "A11y";
    case FlowColumn::BestPractices:
      return "BP";
    case FlowColumn::LCP:
      return "LCP";
    case FlowColumn::CLS:
      return "CLS";
    case FlowColumn::TBT:
      return "TBT";
    case FlowColumn::INP:
      return "INP";
  }
  return "";
}

std::string_view FlowColumnName(FlowColumn column) {
  switch (column) {
    case FlowColumn::Performance:
      return "Performance";
    case FlowColumn::SEO:
      return "SEO";
    case FlowColumn::Accessibility:
      return "Accessibility";
    case FlowColumn::BestPractices:
      return "Best Practices";
    case FlowColumn::LCP:
      return "Largest Contentful Paint";
    case FlowColumn::CLS:
      return "Cumulative Layout Shift";
    case FlowColumn::TBT:
      return "Total Blocking Time";
    case FlowColumn::INP:
      return "Interaction to Next Paint";
  }
  return "";
}

bool ModeMeasures(FlowMode mode, FlowColumn column) {
  switch (mode) {
    case FlowMode::Navigation:
      return column != FlowColumn::INP;
    case FlowMode::Timespan:
      return column == FlowColumn::Performance || column == FlowColumn::CLS ||
             column == FlowColumn::TBT || column == FlowColumn::INP;
    case FlowMode::Snapshot:
      return column == FlowColumn::Accessibility || column == FlowColumn::BestPractices ||
             column == FlowColumn::SEO;
  }
  return false;
}

bool IsScoreColumn(FlowColumn column) {
  return std::find(std::begin(kScoreColumns), std::end(kScoreColumns), column) !=
         std::end(kScoreColumns);
}

audit::Score FlowScore(const audit::FlowStep& step, FlowColumn column) {
  const audit::LighthouseRun& run = step.Run;
  switch (column) {
    case FlowColumn::Performance:
      return run.Performance;
    case FlowColumn::SEO:
      return run.SEO;
    case FlowColumn::Accessibility:
      return run.Accessibility;
    case FlowColumn::BestPractices:
      return run.BestPractices;
    default:
      return audit::NotAvailable();
  }
}

std::string FlowMetricText(const audit::FlowStep& step, FlowColumn column) {
  const audit::PageMetrics& m = step.Run.Metrics;
  switch (column) {
    case FlowColumn::LCP:
      return MetricText(m.LCP);
    case FlowColumn::CLS:
      return MetricText(m.CLS);
    case FlowColumn::TBT:
      return MetricText(m.TBT);
    case FlowColumn::INP:
      return MetricText(step.INP);
    default:
      return "";
  }
}

std::string NotInModeText(FlowMode mode) {
  return "not measured in a " + std::string(audit::FlowModeName(mode));
}

const audit::FlowRun* FlowRunOn(const audit::FlowResult& flow,
                                const std::vector<config::Device>& devices, size_t i) {
  if (devices.size() < 2) return i == 0 && !flow.Runs.empty() ? &flow.Runs.front() : nullptr;
  return i < devices.size() ? flow.On(devices[i]) : nullptr;
}

std::string FlowStepStateText(const audit::FlowStep& step, const audit::FlowRun& run) {
  switch (step.State) {
    case audit::FlowStepState::Measured:
      return "measured";
    case audit::FlowStepState::Failed:
      return step.Reason.empty() ? "failed" : "failed: " + step.Reason;
    case audit::FlowStepState::NotRun:
      break;
  }
  if (run.FailedAt > 0) {
    return "not run (the replay stopped at Recorder step " + std::to_string(run.FailedAt) + ")";
  }
  return step.Reason.empty() ? "not run" : "not run: " + step.Reason;
}

std::string FlowFailureText(const audit::FlowRun& run, const audit::FlowRecording& recording) {
  const std::string why = run.Reason.empty() ? "" : ": " + run.Reason;
  if (run.FailedAt > 0) {
    std::string text = "The replay failed at Recorder step " + std::to_string(run.FailedAt);
    if (run.FailedAt <= recording.Steps.size()) {
      text += " (" + recording.Steps[run.FailedAt - 1].Type + ")";
    }
    return text + why;
  }
  if (run.Reason.empty()) return "";
  // A replay that measured something before it ended stopped; one that measured nothing never
  // got going.
  const bool measured = std::any_of(run.Steps.begin(), run.Steps.end(), [](const auto& s) {
    return s.State == audit::FlowStepState::Measured;
  });
  return (measured ? "The replay stopped" : "The replay could not run") + why;
}

std::string FlowReportFile(const audit::FlowRun& run) {
  return run.ReportStem.empty() ? "" : run.ReportStem + ".flow.report.html";
}

std::string FlowStepStem(const audit::FlowRun& run, size_t number) {
  return run.ReportStem.empty() ? "" : run.ReportStem + ".step" + std::to_string(number);
}

std::vector<std::string> FlowStepChecks(const audit::FlowStep& step) {
  if (step.State != audit::FlowStepState::Measured) return {};
  if (!step.Run.FailingChecks.empty()) return step.Run.FailingChecks;
  std::vector<std::string> out;
  for (const auto& a : step.Run.FailingAudits) out.push_back(a.Title.empty() ? a.ID : a.Title);
  return out;
}

}  // namespace kwa::report
