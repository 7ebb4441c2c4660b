#include "budget/flow_limits.h"

#include <vector>

#include "platform/settings_json.h"

namespace kwa::budget {
namespace {

constexpr const char* kTimespanKeys[] = {"minScore.performance", "maxMetric.inp", "maxMetric.cls",
                                         "maxMetric.tbt"};
constexpr const char* kSnapshotKeys[] = {"minScore.accessibility", "minScore.best-practices",
                                         "minScore.seo"};

/// `"Search"`, or `"search.json" ("Search")` when the title is not the file's name.
std::string flowNamed(const audit::FlowRecording& r) {
  const std::string name = "\"" + platform::PrintableText(r.Name) + "\"";
  return r.Title == r.Name ? name : name + " (\"" + platform::PrintableText(r.Title) + "\")";
}

/// "navigation, timespan, snapshot": the modes of a flow's measured steps in order.
std::string modesOf(const std::vector<audit::FlowStep>& plan) {
  std::string modes;
  for (const auto& step : plan)
    modes += (modes.empty() ? "" : ", ") + std::string(audit::FlowModeName(step.Mode));
  return modes;
}

/// The refusals of one rule on one flow it names, or none.
Status fitsFlow(const Rule& rule, const audit::FlowRecording& flow, const std::string& at) {
  const std::vector<audit::FlowStep> plan = audit::PlanFlow(flow.Steps);
  const std::string named = "flow \"" + platform::PrintableText(flow.Title) + "\"";
  if (rule.Step) {
    if (*rule.Step > plan.size()) {
      return Fail(at + ", step: " + named + " has " + std::to_string(plan.size()) +
                  " measured step(s) (" + modesOf(plan) + "), not " + std::to_string(*rule.Step));
    }
    const audit::FlowStep& step = plan[*rule.Step - 1];
    for (const Limit& limit : rule.FlowLimits) {
      if (ModeMeasures(step.Mode, limit.Key)) continue;
      const std::string mode(audit::FlowModeName(step.Mode));
      return Fail(at + ", " + limit.Key + ": step " + std::to_string(*rule.Step) + " of " + named +
                  " is a " + mode + ", which does not measure it (a " + mode + " measures " +
                  MeasuredByMode(step.Mode) + ")");
    }
    return {};
  }
  for (const Limit& limit : rule.FlowLimits) {
    bool measured = false;
    for (const auto& step : plan) measured = measured || ModeMeasures(step.Mode, limit.Key);
    if (!measured) {
      return Fail(at + ", " + limit.Key + ": no measured step of " + named +
                  " measures it (its steps: " + modesOf(plan) + ")");
    }
  }
  return {};
}

}  // namespace

bool ModeMeasures(audit::FlowMode mode, std::string_view key) {
  auto listed = [key](std::span<const char* const> keys) {
    for (const char* k : keys) {
      if (key == k) return true;
    }
    return false;
  };
  switch (mode) {
    case audit::FlowMode::Navigation:
      return key.starts_with("minScore.") ||
             (key.starts_with("maxMetric.") && key != "maxMetric.inp");
    case audit::FlowMode::Timespan:
      return listed(kTimespanKeys);
    case audit::FlowMode::Snapshot:
      return listed(kSnapshotKeys);
  }
  return false;
}

std::string MeasuredByMode(audit::FlowMode mode) {
  auto joined = [](std::span<const char* const> keys) {
    std::string text;
    for (const char* k : keys) text += (text.empty() ? "" : ", ") + std::string(k);
    return text;
  };
  switch (mode) {
    case audit::FlowMode::Navigation:
      return "every minScore and every maxMetric but maxMetric.inp";
    case audit::FlowMode::Timespan:
      return joined(kTimespanKeys);
    case audit::FlowMode::Snapshot:
      return joined(kSnapshotKeys);
  }
  return "";
}

Status CheckFlows(const Budget& budget, std::span<const audit::FlowRecording> flows) {
  const std::string file = "budget " + platform::PrintableText(budget.File) + ": ";
  for (const Rule& rule : budget.Rules) {
    if (!rule.Flow) continue;
    const std::string at = "rule " + std::to_string(rule.Number);
    bool named = false;
    for (const auto& flow : flows) {
      if (!rule.NamesFlow(flow)) continue;
      named = true;
      if (auto fits = fitsFlow(rule, flow, at); !fits) return Fail(file + fits.error().Message);
    }
    if (named) continue;
    std::string known;
    for (const auto& flow : flows) known += (known.empty() ? "" : ", ") + flowNamed(flow);
    return Fail(file + at + ", flow: \"" + platform::PrintableText(*rule.Flow) +
                "\" names no flow of this run (" +
                (flows.empty() ? std::string("it has no --flow")
                               : "its flows by file name and title: " + known) +
                "; names are matched whole, letter case counts)");
  }
  return {};
}

}  // namespace kwa::budget
