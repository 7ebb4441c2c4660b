#include "search_flow.h"

namespace kwa::testing {

audit::FlowRecording SearchRecording() {
  audit::FlowRecording r;
  r.Path = "flows/search.json";
  r.Name = "search.json";
  r.Title = "Search";
  r.FirstURL = "https://a.example/";
  r.Steps = {{"setViewport", "", false}, {"navigate", "https://a.example/", true},
             {"click", "", false},       {"change", "", false},
             {"keyDown", "", false},     {"click", "", true}};
  return r;
}

audit::FlowRun SearchReplay(config::Device d, double tbt) {
  audit::FlowRun run;
  run.Device = d;
  run.Steps = audit::PlanFlow(SearchRecording().Steps);
  for (auto& step : run.Steps) {
    step.State = audit::FlowStepState::Measured;
    step.Run.Device = d;
    step.Run.Audited = true;
    if (step.Mode == audit::FlowMode::Navigation) {
      step.Run.Performance = 0.9;
      step.Run.SEO = 0.92;
      step.Run.Accessibility = 0.95;
      step.Run.BestPractices = 1.0;
      step.Run.Metrics.LCP.Value = 2100;
      step.Run.Metrics.TBT.Value = 150;
      step.Run.Metrics.CLS.Value = 0.01;
    } else if (step.Mode == audit::FlowMode::Timespan) {
      step.Run.Performance = 0.7;
      step.Run.Metrics.TBT.Value = tbt;
      step.Run.Metrics.CLS.Value = 0.2;
      step.INP.Value = 180;
    } else {
      step.Run.SEO = 0.9;
      step.Run.Accessibility = 0.85;
      step.Run.BestPractices = 0.96;
    }
  }
  run.ReportStem = "flow_search";
  return run;
}

audit::FlowResult SearchFlow(std::vector<audit::FlowRun> runs) {
  audit::FlowResult f;
  f.Recording = SearchRecording();
  f.Stem = "flow_search";
  f.Runs = std::move(runs);
  return f;
}

}  // namespace kwa::testing
