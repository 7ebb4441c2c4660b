#pragma once
/// The user flows of an earlier run, read back from its results.json (the `flows` member) into
/// what a flow's comparison looks at: per flow, per device, per measured step its mode, the
/// Recorder steps it covers, whether it was measured, its scores and its metrics.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audit/flow.h"
#include "config/config.h"

namespace kwa::compare {

/// The score keys of results.json in the order of every score array here: performance, seo,
/// accessibility, best-practices.
inline constexpr const char* kFlowScoreKeys[4] = {"performance", "seo", "accessibility",
                                                  "best-practices"};

/// Whether a step of `mode` is scored in the category at `index` of kFlowScoreKeys: a
/// navigation in every category, a timespan in performance, a snapshot in accessibility, best
/// practices and SEO. A score of any other category is not that mode's and is never shown,
/// kept or compared.
bool FlowModeScores(audit::FlowMode mode, size_t index);

/// One measured step of a baseline flow on one device.
struct BaselineFlowStep {
  size_t Index = 0;  ///< 1-based, as the reports number the flow's steps
  audit::FlowMode Mode = audit::FlowMode::Navigation;
  size_t First = 0;  ///< the Recorder steps it covered, 1-based and inclusive
  size_t Last = 0;
  /// Measured, or not (failed and not run alike: neither has values to compare with).
  audit::FlowStepState State = audit::FlowStepState::NotRun;
  /// Per category of kFlowScoreKeys; none where the mode does not score it, Lighthouse gave
  /// none, or the step was not measured.
  std::optional<int64_t> Scores[4];
  /// Largest contentful paint (navigation), interaction to next paint (timespan), layout shift
  /// and blocking time (both); none where not measured.
  std::optional<double> LCP, INP, CLS, TBT;
};

/// A baseline flow's replay on one device.
struct BaselineFlowRun {
  config::Device Device = config::Device::Mobile;
  std::vector<BaselineFlowStep> Steps;
};

/// A flow of the baseline: known by its file's name and its recording's title.
struct BaselineFlow {
  std::string File;
  std::string Title;
  /// Its replays on the baseline's devices, in the baseline's order.
  std::vector<BaselineFlowRun> Runs;
  /// The replay on `d`; none when the baseline has none on it.
  const BaselineFlowRun* On(config::Device d) const;
};

/// The `flows` member of a results.json document whose run measured `devices`. Lenient: a
/// missing member is no flows; a flow without file and title, a run of a device the run did not
/// measure (or of one already read) and a step without a usable index or mode are left out;
/// a step of no known state reads as not run, so it is never compared as measured.
std::vector<BaselineFlow> ReadBaselineFlows(const nlohmann::json& doc,
                                            const std::vector<config::Device>& devices);

}  // namespace kwa::compare
