#pragma once
/// What changed in the site's user flows since the baseline run: each flow of this run with the
/// same flow of the baseline, device by device, step by step. Only a step measured alike in both
/// runs (the same index, mode and Recorder steps) has its scores compared.

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audit/flow.h"
#include "compare/flow_baseline.h"
#include "compare/score_change.h"
#include "config/config.h"

namespace kwa::compare {

/// Whether a flow, or its replay on a device, was compared.
enum class FlowPresence {
  Compared,  ///< in both runs
  New,       ///< in this run only: new, not compared
  NotRun,    ///< in the baseline only: not run in this run
};

/// What a step's comparison came to. Only Compared has score changes; a step that is failed or
/// not run now is never unchanged.
enum class FlowStepOutcome {
  Compared,           ///< measured in both runs, alike: Scores and Lost say what moved
  NoLongerMeasured,   ///< measured in the baseline, failed or not run now (Why says why)
  RecordingChanged,   ///< another mode or other Recorder steps, or a step one run lacks
  NotMeasuredBefore,  ///< measured now, not in the baseline: nothing to compare with
  NotMeasured,        ///< measured in neither run
};

/// "compared", "new", "not run" (FlowPresence); "compared", "no longer measured", "recording
/// changed", "not measured before", "not measured" (FlowStepOutcome): results.json's names.
const char* FlowPresenceKey(FlowPresence p);
const char* FlowStepOutcomeKey(FlowStepOutcome o);

/// One step of a flow's replay on one device.
struct FlowStepChange {
  size_t Index = 0;  ///< 1-based, as the reports number the flow's steps
  /// This run's step, or the baseline's where this run has none of the index.
  audit::FlowMode Mode = audit::FlowMode::Navigation;
  size_t First = 0, Last = 0;
  /// The Recorder steps it covers as the reports name them ("steps 2–4 (click, change)").
  std::string RecorderSteps;
  FlowStepOutcome Outcome = FlowStepOutcome::NotMeasured;
  /// Why it is not measured now (NoLongerMeasured), or what changed in the recording.
  std::string Why;
  /// Every category of the mode scored in both runs, changed or not, in category order.
  std::vector<ScoreChange> Scores;
  /// The categories of the mode the baseline scored and this run did not.
  std::vector<Category> Lost;
  /// Anything to show: a score moved, one was lost, or the step was not compared as measured.
  bool Shows() const;
};

/// A flow's replay on one device of this run.
struct FlowRunChange {
  config::Device Device = config::Device::Mobile;
  /// New: the baseline did not replay the flow on this device; NotRun: it did and this run did
  /// not (stopped before it). Steps are empty unless Compared.
  FlowPresence Presence = FlowPresence::Compared;
  /// One per step index of either run, in order.
  std::vector<FlowStepChange> Steps;
};

/// A flow of this run or of the baseline.
struct FlowChange {
  std::string File;   ///< this run's file name; the baseline's for a flow not run now
  std::string Title;  ///< likewise the recording's title
  FlowPresence Presence = FlowPresence::Compared;
  /// The baseline flow's file name when it was matched by its title under another name.
  std::string BaselineFile;
  /// Per device of this run, in the run's order, when Compared.
  std::vector<FlowRunChange> Runs;
  /// Anything to show: new, not run, a device new or not run, a step that Shows().
  bool Shows() const;
};

/// The flows of this run (`now`, replayed on `devices`) against the baseline's (`before`).
///
/// A flow is the same flow as a baseline flow of the same file name; one whose file name no
/// baseline flow has is the baseline flow of the same title that no flow of this run has by its
/// file name. Each baseline flow stands for one flow of this run at most. Baseline flows left
/// over are not run in this run; flows of this run left over are new.
///
/// Per device of this run: a device the baseline did not measure, or on which it did not
/// replay the flow, is new. A step is compared with the baseline's step of the same index only
/// when its mode and Recorder steps are the same; otherwise the recording changed. Scores are
/// compared per category of the mode with the pages' noise rule for one measurement (a flow is
/// replayed once).
std::vector<FlowChange> CompareFlows(const std::vector<BaselineFlow>& before,
                                     const std::vector<audit::FlowResult>& now,
                                     const std::vector<config::Device>& devices);

/// The comparison's `flows` member of results.json.
nlohmann::json FlowChangesJson(const std::vector<FlowChange>& flows);

}  // namespace kwa::compare
