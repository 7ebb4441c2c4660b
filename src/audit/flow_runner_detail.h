#pragma once
/// The parts of the flow runner reachable without Node, Chromium or Lighthouse: the script's
/// settings, its manifest and Lighthouse's flow report read into the records, and the checks
/// made before a replay. The unit tests feed them fixtures.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "audit/flow.h"
#include "config/config.h"

namespace kwa::audit {

namespace scripts {
/// The Node script that replays a recording (src/audit/flow_runner.mjs, compiled in).
extern const std::string_view flow_runner;
}  // namespace scripts

namespace detail {

/// Longest a Recorder step may take unless the recording sets its own limit: the replay
/// library's highest allowed limit. Its own default (5 s) is the recorder's, made for a page
/// alone; under Lighthouse a step that loads a page waits for Lighthouse as well.
inline constexpr std::chrono::seconds kFlowStepLimit{30};

/// How one replay on one device is set up, beside the recording and its plan.
struct FlowReplaySetup {
  std::string Modules;  ///< the global Node modules folder (`npm root -g`)
  config::Device Device = config::Device::Mobile;
  std::string OutBase;  ///< the reports' path without ".flow.report.html" and the like
  int Port = 0;         ///< a running browser's debugging port (the session's); 0: none
  std::string Chrome;   ///< the browser the script starts when there is no port
  bool Root = false;    ///< the browser needs --no-sandbox
  std::chrono::milliseconds StepLimit = kFlowStepLimit;
  /// How long the whole replay may take (FlowReplayLimit): the script ends it then itself.
  std::chrono::milliseconds Limit{0};
};

/// The script's settings (see the head of flow_runner.mjs for each member). Holds the
/// recording, which may hold what a user typed: written to a private file only.
std::string FlowRunnerSettings(const FlowRecording& recording, const std::vector<FlowStep>& plan,
                               const config::Config& cfg, const FlowReplaySetup& setup);

/// Why a replay cannot start with the global modules in `modules`: the first of Lighthouse,
/// the replay library and puppeteer-core that is not installed there; "" when all are.
std::string MissingFlowModules(const std::string& modules);

/// Ends `run` before it started: its first step Failed with `reason`, the others NotRun, the
/// run's own reason `reason`.
void FailFlowRun(FlowRun& run, const std::string& reason);

/// Reads the outcome of one replay into `run` (its Steps as PlanFlow made them): the script's
/// standard output `out` (the manifest on its last line) and the text of the flow report's
/// JSON (`flowReport`, "" when none was written). A measured step takes its values from its
/// own report in the flow report, only those of its mode (see FlowStep); a step the manifest
/// calls measured whose report is missing, unreadable or a Lighthouse error is Failed. False,
/// with `run` untouched, when `out` holds no manifest.
bool ReadFlowOutcome(std::string_view out, std::string_view flowReport,
                     const FlowRecording& recording, FlowRun& run);

/// The longest one replay of `plan` over `recording` may take before it is ended: time for
/// the browser and the reports, for each measurement Lighthouse's own waits and audits, and
/// for each Recorder step its limit.
std::chrono::milliseconds FlowReplayLimit(const FlowRecording& recording,
                                          const std::vector<FlowStep>& plan,
                                          std::chrono::milliseconds stepLimit);

}  // namespace detail
}  // namespace kwa::audit
