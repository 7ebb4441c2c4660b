#include "flows_report_support.h"

#include <string>

namespace kwa::testing {
namespace {

using audit::FlowMode;
using audit::FlowStepState;
using audit::RecorderStep;

audit::Metric Shown(const std::string& text) {
  return audit::Metric{.Value = std::nullopt, .Shown = text};
}

audit::FlowRecording Recording(const std::string& name, const std::string& title,
                               std::vector<RecorderStep> steps) {
  audit::FlowRecording r;
  r.Path = "/flows/" + name;
  r.Name = name;
  r.Title = title;
  r.Steps = std::move(steps);
  r.FirstURL = "https://shop.example/";
  return r;
}

/// Fills a navigation as Lighthouse measures one.
void Navigation(audit::FlowStep& step, double perf) {
  step.State = FlowStepState::Measured;
  step.Run.Audited = true;
  step.Run.Performance = perf;
  step.Run.SEO = 0.5;
  step.Run.Accessibility = 0.88;
  step.Run.BestPractices = 1.0;
  step.Run.Metrics.LCP = Shown("1.2\u00a0s");
  step.Run.Metrics.CLS = Shown("0.01");
  step.Run.Metrics.TBT = Shown("40\u00a0ms");
  step.Run.Metrics.FCP = Shown("0.8\u00a0s");
  step.Run.FailingChecks = {"Image elements do not have [alt] attributes",
                            "Links do not have a discernible name"};
  step.Run.FailingAudits = {{"image-alt", "Image elements do not have [alt] attributes"},
                            {"link-name", "Links do not have a discernible name"}};
}

}  // namespace

audit::FlowResult MeasuredFlow(std::vector<config::Device> devices, double firstPerf) {
  audit::FlowResult flow;
  flow.Recording = Recording("search.json", "Search the shop",
                             {{"navigate", "https://shop.example/", true},
                              {"click", "", false},
                              {"change", "", false},
                              {"keyDown", "", false}});
  flow.Stem = "flow_search";
  for (size_t d = 0; d < devices.size(); ++d) {
    audit::FlowRun run;
    run.Device = devices[d];
    run.Steps = audit::PlanFlow(flow.Recording.Steps);
    run.ReportStem = devices.size() > 1
                         ? "flow_search." + std::string(config::DeviceName(devices[d]))
                         : "flow_search";
    Navigation(run.Steps[0], d == 0 ? firstPerf : 0.93);
    audit::FlowStep& timespan = run.Steps[1];
    timespan.State = FlowStepState::Measured;
    timespan.Run.Audited = true;
    timespan.Run.Performance = audit::NoValue{};
    timespan.Run.Accessibility = 0.12;               // not measured in a timespan
    timespan.Run.Metrics.LCP = Shown("9.9\u00a0s");  // nor this
    timespan.Run.Metrics.CLS = Shown("0.002");
    timespan.Run.Metrics.TBT = Shown("120\u00a0ms");
    timespan.INP = Shown("180\u00a0ms");
    audit::FlowStep& snapshot = run.Steps[2];
    snapshot.State = FlowStepState::Measured;
    snapshot.Run.Audited = true;
    snapshot.Run.Performance = 0.11;  // not measured in a snapshot
    snapshot.Run.Accessibility = 0.95;
    snapshot.Run.BestPractices = 0.79;
    snapshot.Run.SEO = 0.45;
    snapshot.Run.Metrics.TBT = Shown("7\u00a0ms");  // nor this
    snapshot.Run.FailingChecks = {"Check 1", "Check 2", "Check 3", "Check 4",
                                  "Check 5", "Check 6", "Check 7"};
    flow.Runs.push_back(std::move(run));
  }
  return flow;
}

audit::FlowResult FailingFlow() {
  audit::FlowResult flow;
  flow.Recording = Recording("checkout.json", "Checkout",
                             {{"navigate", "https://shop.example/", true},
                              {"click", "", true},
                              {"click", "", false},
                              {"click", "", false},
                              {"change", "", false},
                              {"click", "", true}});
  flow.Stem = "flow_checkout";
  audit::FlowRun run;
  run.Device = config::Device::Mobile;
  run.Steps = audit::PlanFlow(flow.Recording.Steps);
  run.ReportStem = "flow_checkout";
  run.FailedAt = 4;
  run.Reason = "No element matches selector #buy";
  Navigation(run.Steps[0], 0.72);
  Navigation(run.Steps[1], 0.35);
  audit::FlowStep& failed = run.Steps[2];
  failed.State = FlowStepState::Failed;
  failed.Reason = "No element matches selector #buy";
  failed.Run.Performance = 0.99;
  failed.Run.FailingChecks = {"A check of a failed step"};
  failed.INP = Shown("15\u00a0ms");
  for (size_t i = 3; i < run.Steps.size(); ++i) {
    run.Steps[i].State = FlowStepState::NotRun;
    run.Steps[i].Run.Accessibility = 0.98;
  }
  flow.Runs.push_back(std::move(run));
  return flow;
}

}  // namespace kwa::testing
