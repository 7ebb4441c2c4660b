#pragma once
/// A user flow: a journey recorded in the browser's recorder (its JSON export), replayed in
/// Chromium and measured by Lighthouse's user-flow mode. A page that loads is measured as a
/// navigation, the interactions between two loads as a timespan, and the state the journey
/// ends in as a snapshot. These are the records every layer passes on; replaying is
/// flow_runner's, reading a recording flow_recording's.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/types.h"
#include "config/config.h"

namespace kwa::audit {

enum class FlowMode { Navigation, Timespan, Snapshot };

/// "navigation", "timespan", "snapshot": Lighthouse's own names of the modes.
std::string_view FlowModeName(FlowMode mode);
std::optional<FlowMode> FlowModeNamed(std::string_view name);

/// One step of a recording as the recorder wrote it.
struct RecorderStep {
  std::string Type;  ///< the recorder's step type: "navigate", "click", "change", ...
  std::string URL;   ///< a navigate step's address; "" for the others
  /// The step loads a page: a navigate step, or one (a click on a link, say) whose asserted
  /// events include a navigation.
  bool Navigates = false;
  bool operator==(const RecorderStep&) const = default;
};

/// A recording as read before the run: enough to name it, give it to its site and plan its
/// measurements. The replay library reads it again, whole, when it is replayed.
struct FlowRecording {
  std::string Path;   ///< the file as given (--flow)
  std::string Name;   ///< the file's name, without its folder
  std::string Title;  ///< the recording's title; its file name when it has none
  std::vector<RecorderStep> Steps;
  std::string FirstURL;  ///< the first navigate step's address: the flow's site is its host
  /// The recording's text as read, kept in the journal so a resumed run replays what the
  /// interrupted one was given.
  std::string Text;
  bool operator==(const FlowRecording&) const = default;
};

enum class FlowStepState {
  Measured,  ///< Lighthouse measured it
  Failed,    ///< the replay failed during it, or Lighthouse could not measure it
  NotRun,    ///< the replay ended before it
};

/// "measured", "failed", "not run": a step's state as every file of ours writes it.
std::string_view FlowStepStateName(FlowStepState state);
/// The state a name gives; an unknown name is NotRun, since what is not known to have been
/// measured never counts as measured.
FlowStepState FlowStepStateNamed(std::string_view name);

/// One measurement of a flow.
struct FlowStep {
  FlowMode Mode = FlowMode::Navigation;
  /// The recorder steps it covers, 1-based and inclusive. A snapshot covers no step: both
  /// name the last step before it.
  size_t First = 0;
  size_t Last = 0;
  FlowStepState State = FlowStepState::NotRun;
  std::string Reason{};  ///< why it failed or did not run; "" when measured
  /// What Lighthouse measured: the categories of its mode scored, the others N/A; the metrics
  /// it has (a snapshot has none); its failing checks. Audited when State is Measured.
  LighthouseRun Run{};
  /// Interaction to next paint, measured over a timespan only.
  Metric INP{};
};

/// One replay of a flow on one device.
struct FlowRun {
  config::Device Device = config::Device::Mobile;
  /// The measurements as planned (PlanFlow), each with its state.
  std::vector<FlowStep> Steps;
  /// The recorder step the replay stopped at (1-based); 0 when none failed.
  size_t FailedAt = 0;
  /// Why the replay failed: the failing step's reason, or why the replay could not start.
  std::string Reason;
  /// The stem of Lighthouse's flow report files in the report folder
  /// (<stem>.flow.report.html and .json) and of each step's report
  /// (<stem>.step<N>.report.html); "" when no report was written.
  std::string ReportStem;
  /// Every step was measured.
  bool Complete() const;
};

/// A flow of the site and its replay on each device of the run.
struct FlowResult {
  FlowRecording Recording;
  /// The stem its files are named from, unique within the site's folder.
  std::string Stem;
  /// One per device of the run, in the run's order; a device not reached (an interrupt) has none.
  std::vector<FlowRun> Runs;
  /// The replay on `d`, or none.
  const FlowRun* On(config::Device d) const;
};

/// The measurements a replay of `steps` takes, in order: each step that loads a page alone as
/// a navigation, the steps between two loads as one timespan, and a snapshot after the last
/// step. The recording's viewport steps are not replayed, as the device comes from the run
/// (--preset), and belong to no measurement. Every step planned is NotRun.
std::vector<FlowStep> PlanFlow(const std::vector<RecorderStep>& steps);

/// The recorder steps a measurement covers, as the reports name them: "step 2 (navigate)",
/// "steps 3–5 (click, change, keyDown)", "after step 6" for a snapshot.
std::string RecorderStepsText(const FlowStep& step, const FlowRecording& recording);

}  // namespace kwa::audit
