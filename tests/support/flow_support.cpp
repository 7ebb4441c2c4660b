#include "flow_support.h"

namespace kwa::testing {
namespace {

/// The values Lighthouse gives a step of its mode.
void measure(audit::FlowStep& step, config::Device device, double performance) {
  step.State = audit::FlowStepState::Measured;
  step.Reason.clear();
  step.Run.Device = device;
  step.Run.Audited = true;
  switch (step.Mode) {
    case audit::FlowMode::Navigation:
      step.Run.Performance = performance;
      step.Run.SEO = 0.9;
      step.Run.Accessibility = 0.95;
      step.Run.BestPractices = 1.0;
      step.Run.Metrics.LCP.Value = 1200;
      step.Run.Metrics.CLS.Value = 0.01;
      step.Run.Metrics.TBT.Value = 150;
      step.Run.FailingAudits = {{"image-alt", "Image elements do not have `[alt]` attributes"}};
      break;
    case audit::FlowMode::Timespan:
      step.Run.Performance = performance;
      step.Run.Metrics.CLS.Value = 0.02;
      step.Run.Metrics.TBT.Value = 40;
      step.INP.Value = 80;
      break;
    case audit::FlowMode::Snapshot:
      step.Run.SEO = 0.9;
      step.Run.Accessibility = 0.95;
      step.Run.BestPractices = 1.0;
      step.Run.FailingAudits = {{"label", "Form elements do not have associated labels"}};
      break;
  }
}

}  // namespace

audit::FlowRecording ShopRecording(const std::string& name, const std::string& title) {
  audit::FlowRecording r;
  r.Path = "/recordings/" + name;
  r.Name = name;
  r.Title = title;
  r.Steps = {{"setViewport", "", false}, {"navigate", "https://a.example/", true},
             {"click", "", true},        {"click", "", false},
             {"change", "", false},      {"keyDown", "", true}};
  r.FirstURL = "https://a.example/";
  return r;
}

audit::FlowRun MeasuredRun(const audit::FlowRecording& recording, config::Device device,
                           double performance) {
  audit::FlowRun run;
  run.Device = device;
  run.Steps = audit::PlanFlow(recording.Steps);
  for (auto& step : run.Steps) measure(step, device, performance);
  run.ReportStem = "flow_shop." + std::string(config::DeviceName(device));
  return run;
}

audit::FlowRun FailedRun(const audit::FlowRecording& recording, config::Device device,
                         double performance, size_t failedAt, const std::string& reason) {
  audit::FlowRun run = MeasuredRun(recording, device, performance);
  run.FailedAt = failedAt;
  run.Reason = reason;
  bool failed = false;
  for (auto& step : run.Steps) {
    if (failed) {
      step = audit::FlowStep{.Mode = step.Mode, .First = step.First, .Last = step.Last};
      step.State = audit::FlowStepState::NotRun;
      step.Reason = "the replay ended at step " + std::to_string(failedAt);
    } else if (step.First <= failedAt && failedAt <= step.Last &&
               step.Mode != audit::FlowMode::Snapshot) {
      step = audit::FlowStep{.Mode = step.Mode, .First = step.First, .Last = step.Last};
      step.State = audit::FlowStepState::Failed;
      step.Reason = reason;
      failed = true;
    }
  }
  return run;
}

audit::FlowResult Flow(const audit::FlowRecording& recording, std::vector<audit::FlowRun> runs) {
  audit::FlowResult f;
  f.Recording = recording;
  f.Stem = "flow_" + recording.Name.substr(0, recording.Name.find('.'));
  f.Runs = std::move(runs);
  return f;
}

}  // namespace kwa::testing
