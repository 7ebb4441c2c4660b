#include "budget/check_flows.h"

#include <algorithm>
#include <optional>
#include <string>

#include "budget/flow_limits.h"
#include "budget/limit_check.h"

namespace kwa::budget {
namespace {

/// Why a step on a device has no values: no replay there, no such step in it, or the step's
/// state; none when it was measured.
std::optional<std::string> notMeasured(const audit::FlowRun* run, size_t index, config::Device d) {
  if (run == nullptr) return std::string("the flow was not replayed on ") + config::DeviceName(d);
  if (index >= run->Steps.size()) {
    return run->Reason.empty() ? std::string("the replay has no such step")
                               : "the replay has no such step: " + run->Reason;
  }
  const audit::FlowStep& step = run->Steps[index];
  switch (step.State) {
    case audit::FlowStepState::Measured:
      return std::nullopt;
    case audit::FlowStepState::Failed:
      return step.Reason.empty() ? std::string("the step failed")
                                 : "the step failed: " + step.Reason;
    case audit::FlowStepState::NotRun:
      return step.Reason.empty() ? std::string("the step did not run")
                                 : "the step did not run: " + step.Reason;
  }
  return std::string("the step was not measured");
}

Measured stepValue(const audit::FlowStep& step, std::string_view key) {
  const auto dot = key.find('.');
  const std::string_view member = key.substr(dot + 1);
  const audit::LighthouseRun& lh = step.Run;
  if (key.starts_with("minScore.")) {
    const audit::Score& s = CategoryScore(lh, member);
    if (auto shown = audit::ShownScore(s)) return {static_cast<double>(*shown), ""};
    return Missing("no " + std::string(member) + " score");
  }
  const std::optional<double>& v =
      member == "inp" ? step.INP.Value : MetricValue(lh.Metrics, member);
  if (v) return {*v, ""};
  return Missing("no " + std::string(member) + " value");
}

}  // namespace

void FlowAssertions(const Budget& budget, std::span<const audit::FlowResult> flows,
                    std::span<const config::Device> devices, std::vector<Assertion>& out) {
  const bool several = devices.size() > 1;
  for (const audit::FlowResult& flow : flows) {
    const audit::FlowRecording& recording = flow.Recording;
    bool named = false;
    for (const Rule& rule : budget.Rules) named = named || rule.NamesFlow(recording);
    if (!named) continue;
    // The plan, not a replay's steps: a device whose replay is missing has its steps too.
    const std::vector<audit::FlowStep> plan = audit::PlanFlow(recording.Steps);
    for (size_t i = 0; i < plan.size(); ++i) {
      const audit::FlowStep& planned = plan[i];
      const FlowPlace place{recording.Name, recording.Title, i + 1, planned.Mode,
                            audit::RecorderStepsText(planned, recording)};
      for (const Rule& rule : budget.Rules) {
        if (!rule.NamesFlow(recording) || (rule.Step && *rule.Step != i + 1)) continue;
        std::vector<config::Device> held =
            rule.Device ? std::vector<config::Device>{*rule.Device}
                        : std::vector<config::Device>(devices.begin(), devices.end());
        for (config::Device d : held) {
          const bool measures = std::find(devices.begin(), devices.end(), d) != devices.end();
          const audit::FlowRun* run = measures ? flow.On(d) : nullptr;
          std::optional<std::string> why =
              measures ? notMeasured(run, i, d)
                       : std::string("the run did not measure ") + config::DeviceName(d);
          for (const Limit& limit : rule.FlowLimits) {
            if (!ModeMeasures(planned.Mode, limit.Key)) continue;
            Assertion a = CompareWithLimit(
                rule, limit, why ? Missing(*why) : stepValue(run->Steps[i], limit.Key));
            a.Flow = place;
            if (several) a.Device = d;
            out.push_back(std::move(a));
          }
        }
      }
    }
  }
}

}  // namespace kwa::budget
