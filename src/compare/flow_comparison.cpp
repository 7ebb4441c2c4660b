#include "compare/flow_comparison.h"

#include <algorithm>

namespace kwa::compare {
namespace {

using nlohmann::json;

const BaselineFlowStep* stepAt(const BaselineFlowRun& run, size_t index) {
  for (const auto& s : run.Steps) {
    if (s.Index == index) return &s;
  }
  return nullptr;
}

/// "navigation of step 1", "snapshot after step 6": what a step measured, to say how the recording
/// changed.
std::string measuredText(audit::FlowMode mode, size_t first, size_t last) {
  audit::FlowStep step{.Mode = mode, .First = first, .Last = last};
  return std::string(audit::FlowModeName(mode)) +
         (mode == audit::FlowMode::Snapshot ? " " : " of ") +
         audit::RecorderStepsText(step, audit::FlowRecording{});
}

/// Why a step compared alike in both runs is not measured now: its state and the replay's
/// reason ("failed: no element matches #q").
std::string notMeasuredWhy(const audit::FlowStep& step) {
  std::string why(audit::FlowStepStateName(step.State));
  if (!step.Reason.empty()) why += ": " + step.Reason;
  return why;
}

/// The scores of the categories the step's mode scores, in category order.
void compareScores(const BaselineFlowStep& was, const audit::FlowStep& now, FlowStepChange& out) {
  const audit::CategoryScores shown = audit::ShownScores(now.Run);
  const std::optional<int64_t> after[4] = {shown.Performance, shown.SEO, shown.Accessibility,
                                           shown.BestPractices};
  for (Category c : kCategories) {
    const auto i = static_cast<size_t>(c);
    if (!FlowModeScores(now.Mode, i)) continue;
    if (was.Scores[i] && !after[i]) out.Lost.push_back(c);
    if (!was.Scores[i] || !after[i]) continue;
    ScoreChange s{c, *was.Scores[i], *after[i], false};
    // A flow is replayed once: the allowance of a single measurement.
    s.WithinNoise = s.Delta() != 0 && WithinNoise(c, s.Delta(), std::nullopt);
    out.Scores.push_back(s);
  }
}

FlowStepChange compareStep(size_t index, const audit::FlowStep* now, const BaselineFlowStep* was,
                           const audit::FlowRecording& recording) {
  FlowStepChange c;
  c.Index = index;
  if (now != nullptr) {
    c.Mode = now->Mode;
    c.First = now->First;
    c.Last = now->Last;
    c.RecorderSteps = audit::RecorderStepsText(*now, recording);
  } else {
    c.Mode = was->Mode;
    c.First = was->First;
    c.Last = was->Last;
    c.RecorderSteps = audit::RecorderStepsText(
        audit::FlowStep{.Mode = was->Mode, .First = was->First, .Last = was->Last},
        audit::FlowRecording{});
  }
  if (now == nullptr || was == nullptr || now->Mode != was->Mode || now->First != was->First ||
      now->Last != was->Last) {
    c.Outcome = FlowStepOutcome::RecordingChanged;
    c.Why = was == nullptr ? "the baseline had no step " + std::to_string(index)
            : now == nullptr
                ? "this run has no step " + std::to_string(index) + "; the baseline's was " +
                      measuredText(was->Mode, was->First, was->Last)
                : "the baseline's was " + measuredText(was->Mode, was->First, was->Last);
    return c;
  }
  const bool measuredNow = now->State == audit::FlowStepState::Measured;
  const bool measuredThen = was->State == audit::FlowStepState::Measured;
  if (measuredThen && !measuredNow) {
    c.Outcome = FlowStepOutcome::NoLongerMeasured;
    c.Why = notMeasuredWhy(*now);
  } else if (!measuredThen && measuredNow) {
    c.Outcome = FlowStepOutcome::NotMeasuredBefore;
  } else if (!measuredThen) {
    c.Outcome = FlowStepOutcome::NotMeasured;
    c.Why = notMeasuredWhy(*now);
  } else {
    c.Outcome = FlowStepOutcome::Compared;
    compareScores(*was, *now, c);
  }
  return c;
}

std::vector<FlowStepChange> compareSteps(const BaselineFlowRun& was, const audit::FlowRun& now,
                                         const audit::FlowRecording& recording) {
  size_t count = now.Steps.size();
  for (const auto& s : was.Steps) count = std::max(count, s.Index);
  std::vector<FlowStepChange> out;
  for (size_t i = 1; i <= count; ++i) {
    const audit::FlowStep* cur = i <= now.Steps.size() ? &now.Steps[i - 1] : nullptr;
    const BaselineFlowStep* then = stepAt(was, i);
    // An index neither run has (a gap in a baseline's list) has nothing to say.
    if (cur == nullptr && then == nullptr) continue;
    out.push_back(compareStep(i, cur, then, recording));
  }
  return out;
}

FlowChange compareFlow(const audit::FlowResult& now, const BaselineFlow* was,
                       const std::vector<config::Device>& devices) {
  FlowChange f;
  f.File = now.Recording.Name;
  f.Title = now.Recording.Title;
  if (was == nullptr) {
    f.Presence = FlowPresence::New;
    return f;
  }
  if (was->File != f.File) f.BaselineFile = was->File;
  for (config::Device d : devices) {
    const audit::FlowRun* cur = now.On(d);
    const BaselineFlowRun* then = was->On(d);
    if (cur == nullptr && then == nullptr) continue;
    FlowRunChange r;
    r.Device = d;
    if (then == nullptr) {
      r.Presence = FlowPresence::New;
    } else if (cur == nullptr) {
      r.Presence = FlowPresence::NotRun;
    } else {
      r.Steps = compareSteps(*then, *cur, now.Recording);
    }
    f.Runs.push_back(std::move(r));
  }
  return f;
}

json stepJson(const FlowStepChange& s) {
  json lost = json::array();
  for (Category c : s.Lost) lost.push_back(CategoryKey(c));
  return {{"index", s.Index},
          {"mode", audit::FlowModeName(s.Mode)},
          {"firstRecorderStep", s.First},
          {"lastRecorderStep", s.Last},
          {"outcome", FlowStepOutcomeKey(s.Outcome)},
          {"reason", s.Why.empty() ? json(nullptr) : json(s.Why)},
          {"scores", ScoreChangesJson(s.Scores)},
          {"lost", std::move(lost)}};
}

}  // namespace

const char* FlowPresenceKey(FlowPresence p) {
  switch (p) {
    case FlowPresence::Compared:
      return "compared";
    case FlowPresence::New:
      return "new";
    case FlowPresence::NotRun:
      break;
  }
  return "not run";
}

const char* FlowStepOutcomeKey(FlowStepOutcome o) {
  switch (o) {
    case FlowStepOutcome::Compared:
      return "compared";
    case FlowStepOutcome::NoLongerMeasured:
      return "no longer measured";
    case FlowStepOutcome::RecordingChanged:
      return "recording changed";
    case FlowStepOutcome::NotMeasuredBefore:
      return "not measured before";
    case FlowStepOutcome::NotMeasured:
      break;
  }
  return "not measured";
}

bool FlowStepChange::Shows() const {
  if (Outcome == FlowStepOutcome::NotMeasured) return false;
  if (Outcome != FlowStepOutcome::Compared) return true;
  return !Lost.empty() || std::any_of(Scores.begin(), Scores.end(),
                                      [](const ScoreChange& s) { return s.Delta() != 0; });
}

bool FlowChange::Shows() const {
  if (Presence != FlowPresence::Compared) return true;
  return std::any_of(Runs.begin(), Runs.end(), [](const FlowRunChange& r) {
    return r.Presence != FlowPresence::Compared ||
           std::any_of(r.Steps.begin(), r.Steps.end(),
                       [](const FlowStepChange& s) { return s.Shows(); });
  });
}

std::vector<FlowChange> CompareFlows(const std::vector<BaselineFlow>& before,
                                     const std::vector<audit::FlowResult>& now,
                                     const std::vector<config::Device>& devices) {
  // First by file name, then by title among the flows left on both sides: a flow whose file
  // kept its name is never taken by another flow of the same title.
  std::vector<const BaselineFlow*> match(now.size(), nullptr);
  std::vector<bool> taken(before.size(), false);
  auto pass = [&](auto same) {
    for (size_t i = 0; i < now.size(); ++i) {
      if (match[i] != nullptr) continue;
      for (size_t j = 0; j < before.size(); ++j) {
        if (!taken[j] && same(now[i].Recording, before[j])) {
          match[i] = &before[j];
          taken[j] = true;
          break;
        }
      }
    }
  };
  pass([](const audit::FlowRecording& r, const BaselineFlow& b) {
    return !r.Name.empty() && r.Name == b.File;
  });
  pass([](const audit::FlowRecording& r, const BaselineFlow& b) {
    return !r.Title.empty() && r.Title == b.Title;
  });
  std::vector<FlowChange> out;
  for (size_t i = 0; i < now.size(); ++i) out.push_back(compareFlow(now[i], match[i], devices));
  for (size_t j = 0; j < before.size(); ++j) {
    if (taken[j]) continue;
    FlowChange gone;
    gone.File = before[j].File;
    gone.Title = before[j].Title;
    gone.Presence = FlowPresence::NotRun;
    out.push_back(std::move(gone));
  }
  return out;
}

json FlowChangesJson(const std::vector<FlowChange>& flows) {
  json out = json::array();
  for (const auto& f : flows) {
    json runs = json::array();
    for (const auto& r : f.Runs) {
      json steps = json::array();
      for (const auto& s : r.Steps) steps.push_back(stepJson(s));
      runs.push_back({{"device", config::DeviceName(r.Device)},
                      {"presence", FlowPresenceKey(r.Presence)},
                      {"steps", std::move(steps)}});
    }
    json entry = {{"file", f.File},
                  {"title", f.Title},
                  {"presence", FlowPresenceKey(f.Presence)},
                  {"runs", std::move(runs)}};
    if (!f.BaselineFile.empty()) entry["baselineFile"] = f.BaselineFile;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace kwa::compare
