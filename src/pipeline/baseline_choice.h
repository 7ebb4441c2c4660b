#pragma once
/// Which earlier run a site's run is compared with, and the comparison itself.

#include <optional>
#include <string>
#include <string_view>

#include "compare/comparison.h"
#include "history/store.h"
#include "platform/error.h"
#include "report/site_report.h"

namespace kwa::pipeline {

/// How the baseline is chosen: `dir` names it (--baseline), `off` turns the comparison off
/// (--no-baseline), neither takes the newest earlier comparable run of the same site beside
/// this run's report folder (see Incomparable).
struct BaselineChoice {
  std::string Dir;
  bool Off = false;
  /// The history store, when the run has one: the baseline when no report folder serves.
  history::Store* History = nullptr;
};

/// The side of the comparison that `report` gives: its pages, site checks and page list.
compare::CurrentRun CurrentOf(const report::SiteReport& report);

/// Why a baseline named with --baseline cannot stand for an earlier run of this one: another
/// site or set of categories ("is a run of b.example, not a.example"), or no device in common
/// with `preset` (the devices as given to --preset); "" when it can. Such a comparison would
/// show every score moved by what was measured, not by the site. Runs that share a device are
/// compared on it: mobile with "mobile,desktop", not with "desktop".
std::string Mismatch(const compare::Baseline& b, std::string_view domain, std::string_view preset,
                     std::string_view categories);

/// Why an earlier run is not taken as the default baseline of `report`: besides a Mismatch,
/// a run that was interrupted, audited one shard's slice or chose its pages otherwise (page
/// source, --include, --exclude, --robots, --max, or not known); "" when it is comparable.
std::string Incomparable(const compare::Baseline& b, const report::SiteReport& report);

/// Refuses a --baseline folder whose results.json says it is a run of another site or set of
/// categories, or of no device this run measures, naming the difference. A folder that cannot be
/// read passes: the run names it in a warning and goes on without a comparison.
Status CheckExplicitBaseline(const std::string& dir, std::string_view domain,
                             std::string_view preset, std::string_view categories);

/// The comparison of `report` (pages, averages and site checks complete) with its baseline.
/// None when the comparison is off or there is no comparable baseline; a baseline that cannot
/// be read is named in one warning line and the run goes on without it.
std::optional<compare::Comparison> CompareWithBaseline(const report::SiteReport& report,
                                                       const BaselineChoice& choice);

}  // namespace kwa::pipeline
