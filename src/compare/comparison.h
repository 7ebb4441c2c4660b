#pragma once
/// What changed between an earlier run (the baseline) and this one, page by page and for the
/// site. A pure function of the two runs' results, so every report shows the same changes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audit/types.h"
#include "compare/baseline.h"
#include "compare/flow_comparison.h"
#include "compare/score_change.h"

namespace kwa::compare {

/// What moved on a page that both runs audited, on one device.
struct PageChange {
  std::string URL;
  /// Every category scored in both runs, changed or not, in category order.
  std::vector<ScoreChange> Scores;
  /// The categories the baseline scored on this page and this run did not (Lighthouse failed,
  /// the page ended at the login page, or it was not measured on this device): a limit on their
  /// drop has nothing to pass with.
  std::vector<Category> Lost;
  /// Why this run has no score where the baseline had one ("redirected to login"); empty
  /// when nothing was lost.
  std::string LostWhy;
  std::vector<audit::AuditRef> NewChecks, FixedChecks;
  /// axe and pa11y run once a page, whatever the devices: their changes are on the first
  /// device's entry of the page and empty on the others'.
  std::vector<std::string> NewAxe, FixedAxe;
  std::vector<std::string> NewPa11y, FixedPa11y;

  /// The change of one category, or null when it was not scored in both runs.
  const ScoreChange* Find(Category c) const;
  /// The baseline scored the category and this run did not.
  bool LostScore(Category c) const;
  bool HasFindings() const;
};

/// A page the baseline scored and this run audited without a score, and why.
struct Unmeasured {
  std::string URL;
  std::string Why;
  bool operator==(const Unmeasured&) const = default;
};

/// The comparison of one device of this run with the same device of the baseline; a device is
/// never compared with another one.
struct DeviceChanges {
  config::Device Device = config::Device::Mobile;
  /// The baseline did not measure this device: it is new in this run and nothing of it was
  /// compared (no averages, no scores, no failing checks, nothing unmeasured).
  bool NewDevice = false;
  /// Per category the mean score of the pages scored in both runs, then and now: a page
  /// measured in one run only would move the mean without anything having changed.
  std::vector<ScoreChange> Averages;
  /// The pages the averages are taken over: scored in both runs in some category.
  int64_t MeasuredInBoth = 0;
  /// Pages the baseline scored on this device that this run audited and could not score on
  /// it, in page order.
  std::vector<Unmeasured> NoLongerMeasured;
  /// One entry per page of this run that the baseline also had, in this run's page order.
  std::vector<PageChange> Pages;

  /// The page's changes, or null for a page the baseline did not have.
  const PageChange* FindPage(std::string_view url) const;
};

/// The comparison is its first device's DeviceChanges (Averages, Pages, NoLongerMeasured, …,
/// the only one with one device, and what every reader that shows one value per page reads),
/// the further devices' in OtherDevices, and what does not depend on the device.
struct Comparison : DeviceChanges {
  std::string BaselineFolder;
  std::string BaselineDate;  ///< ISO 8601, as the baseline's results.json has it
  /// The history store the baseline was read from; "" when it was its report folder.
  std::string BaselineFromHistory;
  /// Each further device of this run, in the run's order; empty with one device.
  std::vector<DeviceChanges> OtherDevices;
  std::vector<std::string> NewPages, GonePages;
  /// Set when both runs have a grade and they differ.
  std::optional<std::string> GradeBefore, GradeAfter;
  std::vector<AlertKey> NewAlerts, FixedAlerts;
  /// Set when both runs counted broken links and the counts differ.
  std::optional<int64_t> BrokenBefore, BrokenAfter;
  /// The baseline's finding groups, on which this run's groups get their status; none when
  /// the baseline was written before findings were kept, or audited part of the site only (a
  /// shard's slice, an interrupted run, either named with --baseline): a problem on a page it
  /// never reached would read as new.
  std::optional<std::vector<findings::BaselineGroup>> BaselineFindings;
  /// The user flows compared with the baseline's (see CompareFlows): this run's flows in their
  /// order, then the baseline's flows not run now. Empty when neither run had flows, or when
  /// this run's flows were not compared (CurrentRun::Flows null).
  std::vector<FlowChange> Flows;

  /// Every device's changes, the first device first.
  std::vector<const DeviceChanges*> Devices() const;
  /// The changes on `d`; null when this run did not measure it.
  const DeviceChanges* On(config::Device d) const;
  /// Anything at all to show: a score moved, a finding came or went, a page came or went, a
  /// device is new, a flow has something to show (FlowChange::Shows).
  bool Empty() const;
};

/// "YYYY-MM-DD HH:MM" of an ISO 8601 date; the text unchanged when it has another form.
std::string ShortDate(std::string_view iso);

/// What is compared of the current run: the pages, the site-wide checks (null when this run
/// did not run them, as in a shard that leaves them to shard 1), the runs per page and the
/// run's whole page list.
struct CurrentRun {
  const std::vector<audit::AuditResult>* Pages = nullptr;
  const audit::SiteAuditData* Site = nullptr;
  int64_t Runs = 1;
  /// Every page the run set out to audit (a shard's whole list, an interrupted run's pages
  /// not reached): a baseline page is gone only when it is not in it. Null: the pages audited.
  const std::vector<std::string>* Listed = nullptr;
  /// The run's devices in its order (a page's own Lighthouse run is on the first). Empty: the
  /// devices of the first page's runs, mobile without pages.
  std::vector<config::Device> Devices{};
  /// The run's user flows, compared with the baseline's; null when this run does not replay
  /// flows (a shard that leaves them to shard 1), and then the baseline's are not missed either.
  const std::vector<audit::FlowResult>* Flows = nullptr;
};

/// Why a page of this run has no scores: "redirected to login", "the Lighthouse run failed",
/// or "" when it was scored.
std::string UnscoredWhy(const audit::AuditResult& r);
/// The same of the page's run on one device (null: the page was not measured on it, "not
/// measured on this device").
std::string UnscoredWhy(const audit::AuditResult& r, const audit::LighthouseRun* run);

/// The changes from `baseline` to `current`.
///
/// Noise: only performance scores get an allowance. When both runs measured each page 3 or
/// more times, a change no larger than the spread between a page's runs, in the baseline and
/// now alike, is within noise (for the averages, the mean spread over the pages). Otherwise a
/// performance change of fewer than 5 points is.
///
/// Pages: a page of the baseline not in the run's list is gone; one the run audited without a
/// score is no longer measured. Averages are taken over the pages scored in both runs.
///
/// Findings are compared only where the tool ran in both runs, and failing checks only where
/// Lighthouse did: a tool that was skipped this time has not fixed anything.
///
/// Devices: each device of this run is compared with the same device of the baseline, and only
/// so; one the baseline did not measure is new. A page not measured now on a device the
/// baseline scored it on is no longer measured on that device.
Comparison Compare(const Baseline& baseline, const CurrentRun& current);

/// The `comparison` member of results.json.
nlohmann::json ComparisonJson(const Comparison& c);

/// "▲ 5", "▼ 12", "±0": the change in points with its arrow.
std::string DeltaText(int64_t delta);

}  // namespace kwa::compare
