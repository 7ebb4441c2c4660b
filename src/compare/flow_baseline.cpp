#include "compare/flow_baseline.h"

#include <algorithm>

#include "audit/json_fields.h"

namespace kwa::compare {
namespace {

using audit::json::Json;

/// A whole score from 0 to 100, or none for null, a text or anything out of range.
std::optional<int64_t> scoreAt(const Json* v) {
  if (v == nullptr || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!(d >= 0 && d <= 100)) return std::nullopt;
  return audit::json::Truncate(d);
}

/// A measurement that is a number no smaller than 0; none otherwise.
std::optional<double> metricAt(const Json& metrics, const char* key) {
  auto v = audit::json::Number(audit::json::Member(metrics, key));
  if (!v || !(*v >= 0)) return std::nullopt;
  return v;
}

/// A positive whole number, as the steps' indexes and Recorder ranges are written; 0 otherwise.
size_t indexAt(const Json* v) {
  if (v == nullptr || !v->is_number_integer()) return 0;
  const int64_t n = v->get<int64_t>();
  return n > 0 ? static_cast<size_t>(n) : 0;
}

std::optional<BaselineFlowStep> readStep(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  BaselineFlowStep s;
  s.Index = indexAt(audit::json::Member(entry, "index"));
  auto mode = audit::FlowModeNamed(audit::json::Text(entry, "mode"));
  if (s.Index == 0 || !mode) return std::nullopt;
  s.Mode = *mode;
  s.First = indexAt(audit::json::Member(entry, "firstRecorderStep"));
  s.Last = indexAt(audit::json::Member(entry, "lastRecorderStep"));
  s.State = audit::FlowStepStateNamed(audit::json::Text(entry, "state"));
  // Values of a step that was not measured are no one's: they are not read.
  if (s.State != audit::FlowStepState::Measured) return s;
  if (const Json* scores = audit::json::Member(entry, "scores");
      scores != nullptr && scores->is_object()) {
    for (size_t i = 0; i < 4; ++i) {
      if (FlowModeScores(s.Mode, i)) {
        s.Scores[i] = scoreAt(audit::json::Member(*scores, kFlowScoreKeys[i]));
      }
    }
  }
  if (const Json* metrics = audit::json::Member(entry, "metrics");
      metrics != nullptr && metrics->is_object()) {
    if (s.Mode == audit::FlowMode::Navigation) s.LCP = metricAt(*metrics, "lcp");
    if (s.Mode == audit::FlowMode::Timespan) s.INP = metricAt(*metrics, "inp");
    if (s.Mode != audit::FlowMode::Snapshot) {
      s.CLS = metricAt(*metrics, "cls");
      s.TBT = metricAt(*metrics, "tbt");
    }
  }
  return s;
}

BaselineFlowRun readRun(const Json& entry, config::Device device) {
  BaselineFlowRun run;
  run.Device = device;
  const Json* steps = audit::json::Member(entry, "steps");
  if (steps == nullptr || !steps->is_array()) return run;
  for (const auto& s : *steps) {
    auto step = readStep(s);
    // One step per index: a second of the same index would be compared twice.
    if (!step || std::any_of(run.Steps.begin(), run.Steps.end(),
                             [&](const BaselineFlowStep& t) { return t.Index == step->Index; })) {
      continue;
    }
    run.Steps.push_back(*step);
  }
  return run;
}

}  // namespace

bool FlowModeScores(audit::FlowMode mode, size_t index) {
  switch (mode) {
    case audit::FlowMode::Navigation:
      return index < 4;
    case audit::FlowMode::Timespan:
      return index == 0;
    case audit::FlowMode::Snapshot:
      return index >= 1 && index < 4;
  }
  return false;
}

const BaselineFlowRun* BaselineFlow::On(config::Device d) const {
  for (const auto& run : Runs) {
    if (run.Device == d) return &run;
  }
  return nullptr;
}

std::vector<BaselineFlow> ReadBaselineFlows(const nlohmann::json& doc,
                                            const std::vector<config::Device>& devices) {
  std::vector<BaselineFlow> out;
  const Json* flows = audit::json::Member(doc, "flows");
  if (flows == nullptr || !flows->is_array()) return out;
  for (const auto& entry : *flows) {
    if (!entry.is_object()) continue;
    BaselineFlow flow;
    flow.File = audit::json::Text(entry, "file");
    flow.Title = audit::json::Text(entry, "title");
    if (flow.File.empty() && flow.Title.empty()) continue;
    if (const Json* runs = audit::json::Member(entry, "runs");
        runs != nullptr && runs->is_array()) {
      for (const auto& r : *runs) {
        if (!r.is_object()) continue;
        auto device = config::DeviceNamed(audit::json::Text(r, "device"));
        if (!device || std::find(devices.begin(), devices.end(), *device) == devices.end() ||
            flow.On(*device) != nullptr) {
          continue;
        }
        flow.Runs.push_back(readRun(r, *device));
      }
    }
    out.push_back(std::move(flow));
  }
  return out;
}

}  // namespace kwa::compare
