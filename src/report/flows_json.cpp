#include "report/flows_json.h"

#include <string>

#include "compare/flow_baseline.h"

namespace kwa::report {
namespace {

using nlohmann::json;

json orNull(const std::optional<double>& v) {
  return v ? json(*v) : json(nullptr);
}
json orNull(const std::optional<int64_t>& v) {
  return v ? json(*v) : json(nullptr);
}
json textOrNull(const std::string& s) {
  return s.empty() ? json(nullptr) : json(s);
}

/// The scores of the categories the step's mode scores; every value null unless measured.
json scores(const audit::FlowStep& step, bool measured) {
  const audit::CategoryScores shown = audit::ShownScores(step.Run);
  const std::optional<int64_t> values[4] = {shown.Performance, shown.SEO, shown.Accessibility,
                                            shown.BestPractices};
  json out = json::object();
  for (size_t i = 0; i < 4; ++i) {
    if (!compare::FlowModeScores(step.Mode, i)) continue;
    out[compare::kFlowScoreKeys[i]] = measured ? orNull(values[i]) : json(nullptr);
  }
  return out;
}

json metrics(const audit::FlowStep& step, bool measured) {
  json out = json::object();
  if (step.Mode == audit::FlowMode::Snapshot) return out;
  const audit::PageMetrics& m = step.Run.Metrics;
  auto value = [measured](const audit::Metric& metric) {
    return measured ? orNull(metric.Value) : json(nullptr);
  };
  if (step.Mode == audit::FlowMode::Navigation) out["lcp"] = value(m.LCP);
  if (step.Mode == audit::FlowMode::Timespan) out["inp"] = value(step.INP);
  out["cls"] = value(m.CLS);
  out["tbt"] = value(m.TBT);
  return out;
}

json stepJson(const audit::FlowStep& step, size_t index, const std::string& reportStem) {
  const bool measured = step.State == audit::FlowStepState::Measured;
  json checks = json::array();
  if (measured) {
    for (const auto& a : step.Run.FailingAudits)
      checks.push_back({{"id", a.ID}, {"title", a.Title}});
  }
  return {{"index", index},
          {"mode", audit::FlowModeName(step.Mode)},
          {"firstRecorderStep", step.First},
          {"lastRecorderStep", step.Last},
          {"state", audit::FlowStepStateName(step.State)},
          {"reason", measured ? json(nullptr) : textOrNull(step.Reason)},
          {"report", measured && !reportStem.empty()
                         ? json(reportStem + ".step" + std::to_string(index) + ".report.html")
                         : json(nullptr)},
          {"scores", scores(step, measured)},
          {"metrics", metrics(step, measured)},
          {"failingChecks", std::move(checks)}};
}

json runJson(const audit::FlowRun& run, const audit::FlowRecording& recording) {
  json steps = json::array();
  for (size_t i = 0; i < run.Steps.size(); ++i) {
    steps.push_back(stepJson(run.Steps[i], i + 1, run.ReportStem));
  }
  json failedAt = nullptr;
  if (run.FailedAt > 0) {
    failedAt = {{"index", run.FailedAt},
                {"type", run.FailedAt <= recording.Steps.size()
                             ? json(recording.Steps[run.FailedAt - 1].Type)
                             : json(nullptr)}};
  }
  const bool reports = !run.ReportStem.empty();
  return {{"device", config::DeviceName(run.Device)},
          {"reportStem", textOrNull(run.ReportStem)},
          {"reports",
           {{"html", reports ? json(run.ReportStem + ".flow.report.html") : json(nullptr)},
            {"json", reports ? json(run.ReportStem + ".flow.report.json") : json(nullptr)}}},
          {"complete", run.Complete()},
          {"failedAt", std::move(failedAt)},
          {"reason", textOrNull(run.Reason)},
          {"steps", std::move(steps)}};
}

}  // namespace

json FlowJson(const audit::FlowResult& flow) {
  const audit::FlowRecording& rec = flow.Recording;
  json steps = json::array();
  for (size_t i = 0; i < rec.Steps.size(); ++i) {
    json step = {{"index", i + 1}, {"type", rec.Steps[i].Type}};
    if (!rec.Steps[i].URL.empty()) step["url"] = rec.Steps[i].URL;
    steps.push_back(std::move(step));
  }
  json runs = json::array();
  for (const auto& run : flow.Runs) runs.push_back(runJson(run, rec));
  return {{"file", rec.Name},
          {"title", rec.Title},
          {"stem", flow.Stem},
          {"recorderSteps", std::move(steps)},
          {"runs", std::move(runs)}};
}

}  // namespace kwa::report
