#include "audit/flow.h"

#include <algorithm>

#include "audit/flow_runner.h"
#include "platform/text.h"

namespace kwa::audit {

std::string_view FlowModeName(FlowMode mode) {
  switch (mode) {
    case FlowMode::Navigation:
      return "navigation";
    case FlowMode::Timespan:
      return "timespan";
    case FlowMode::Snapshot:
      return "snapshot";
  }
  return "navigation";
}

std::optional<FlowMode> FlowModeNamed(std::string_view name) {
  for (FlowMode m : {FlowMode::Navigation, FlowMode::Timespan, FlowMode::Snapshot}) {
    if (FlowModeName(m) == name) return m;
  }
  return std::nullopt;
}

std::string_view FlowStepStateName(FlowStepState state) {
  switch (state) {
    case FlowStepState::Measured:
      return "measured";
    case FlowStepState::Failed:
      return "failed";
    case FlowStepState::NotRun:
      break;
  }
  return "not run";
}

FlowStepState FlowStepStateNamed(std::string_view name) {
  for (FlowStepState s : {FlowStepState::Measured, FlowStepState::Failed}) {
    if (FlowStepStateName(s) == name) return s;
  }
  return FlowStepState::NotRun;
}

bool FlowRun::Complete() const {
  return !Steps.empty() && std::all_of(Steps.begin(), Steps.end(), [](const FlowStep& s) {
    return s.State == FlowStepState::Measured;
  });
}

const FlowRun* FlowResult::On(config::Device d) const {
  for (const auto& run : Runs) {
    if (run.Device == d) return &run;
  }
  return nullptr;
}

std::vector<FlowStep> PlanFlow(const std::vector<RecorderStep>& steps) {
  std::vector<FlowStep> plan;
  std::optional<FlowStep> timespan;
  auto closeTimespan = [&] {
    if (timespan) plan.push_back(*timespan);
    timespan.reset();
  };
  for (size_t i = 1; i <= steps.size(); ++i) {
    const RecorderStep& step = steps[i - 1];
    if (step.Type == "setViewport") continue;
    if (step.Navigates) {
      closeTimespan();
      plan.push_back(FlowStep{.Mode = FlowMode::Navigation, .First = i, .Last = i});
      continue;
    }
    if (!timespan) timespan = FlowStep{.Mode = FlowMode::Timespan, .First = i, .Last = i};
    timespan->Last = i;
  }
  closeTimespan();
  if (!steps.empty()) {
    plan.push_back(
        FlowStep{.Mode = FlowMode::Snapshot, .First = steps.size(), .Last = steps.size()});
  }
  return plan;
}

std::string FlowStem(const FlowRecording& recording, StemSet& stems) {
  std::string name = recording.Name;
  if (name.size() > 5 && platform::AsciiLower(name.substr(name.size() - 5)) == ".json") {
    name.resize(name.size() - 5);
  }
  return ReserveStem("flow_" + SanitizeFilename(name), stems);
}

std::string RecorderStepsText(const FlowStep& step, const FlowRecording& recording) {
  if (step.Mode == FlowMode::Snapshot) return "after step " + std::to_string(step.Last);
  std::string types;
  for (size_t i = step.First; i <= step.Last && i <= recording.Steps.size(); ++i) {
    const std::string& type = recording.Steps[i - 1].Type;
    if (type == "setViewport") continue;
    types += (types.empty() ? "" : ", ") + type;
  }
  std::string text = step.First == step.Last
                         ? "step " + std::to_string(step.First)
                         : "steps " + std::to_string(step.First) + "–" + std::to_string(step.Last);
  return types.empty() ? text : text + " (" + types + ")";
}

}  // namespace kwa::audit
