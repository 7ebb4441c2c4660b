#pragma once
/// The one model of a site's results that every report writer reads: the run's settings, the
/// pages, the site-wide checks, the averages and how the run ended. The pipeline builds it
/// once; the writers only read it, so a new part of the results is added here rather than as
/// one more argument to each writer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audit/flow.h"
#include "audit/types.h"
#include "budget/outcome.h"
#include "compare/comparison.h"
#include "config/config.h"
#include "discovery/left_out.h"
#include "discovery/page_selection.h"
#include "findings/findings.h"
#include "report/trend.h"

namespace kwa::report {

/// The four category averages as whole numbers; -1 where no page had a score.
struct Averages {
  int64_t Performance = -1;
  int64_t SEO = -1;
  int64_t Accessibility = -1;
  int64_t BestPractices = -1;
};

/// One device's averages.
struct DeviceAverages {
  config::Device Device = config::Device::Mobile;
  Averages Avg{};
};

struct SiteReport {
  config::Config Cfg{};
  std::vector<audit::AuditResult> Pages{};
  /// The site's user flows (--flow) in the order given, each with its replay on each device;
  /// empty without flows and in every shard but the first.
  std::vector<audit::FlowResult> Flows{};
  audit::SiteAuditData Site{};
  /// The first device's averages: what a one-device run has, and what one value per site
  /// (the history's trend, the dashboard's cards) stands for.
  Averages Avg{};
  /// Each device's averages in the run's order (Avg is the first's); one entry with one device.
  std::vector<DeviceAverages> DeviceAvg{};
  std::string Method{};  ///< the discovery method that found the pages
  /// The run was stopped before every page was audited; Pages holds the finished ones.
  bool Interrupted = false;
  size_t PlannedPages = 0;  ///< pages the run set out to audit
  /// The budget's outcome on this site; none when the run had no --budget.
  std::optional<budget::Outcome> Budget;
  /// The URLs discovery found but left out (--include, --exclude, --robots), per reason.
  discovery::LeftOut LeftOut{};
  /// What changed since the baseline run; none when there was no baseline to compare with.
  std::optional<compare::Comparison> Changes;
  /// No comparison because no earlier run was comparable (the reports say so); false when
  /// there is one, or when the comparison was turned off.
  bool NoComparableBaseline = false;
  /// The slice of the page list this folder audited: K of N, 1 of 1 for the whole list.
  int64_t ShardIndex = 1;
  int64_t ShardCount = 1;
  /// How the pages were chosen; none when not known (a journal of an earlier version).
  std::optional<discovery::PageSelection> Selection;
  /// The whole page list of the run (every shard's): what a baseline page is gone from.
  std::vector<std::string> ListedPages{};
  /// The problems across the site, grouped and ranked, with their status and waivers.
  findings::Findings Findings{};
  /// The site's earlier runs from the history store, with this one last; empty without a
  /// store (--no-history, or one that could not be read).
  Trend History{};
};

/// "Interrupted after N of M pages", or "" for a run that finished.
std::string InterruptedText(const SiteReport& report);

/// The pages audited without the login session: with one, those on no host of the site's.
std::vector<std::string> PagesWithoutSession(const SiteReport& report);
/// "N page(s) on other hosts than the site's (h1, h2) audited without the session", or "".
std::string WithoutSessionText(const SiteReport& report);

}  // namespace kwa::report
