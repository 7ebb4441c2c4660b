#pragma once
/// Which earlier run a site's run is compared with, and the comparison itself.

#include <optional>
#include <string>

#include "compare/comparison.h"
#include "report/site_report.h"

namespace kwa::pipeline {

/// How the baseline is chosen: `dir` names it (--baseline), `off` turns the comparison off
/// (--no-baseline), neither takes the newest earlier run of the same domain beside this run's
/// report folder that holds a readable results.json.
struct BaselineChoice {
  std::string dir;
  bool off = false;
};

/// The side of the comparison that `report` gives: its pages, site checks and averages.
compare::CurrentRun CurrentOf(const report::SiteReport& report);

/// The comparison of `report` (pages, averages and site checks complete) with its baseline.
/// None when the comparison is off or there is no baseline; a baseline that cannot be read is
/// named in one warning line and the run goes on without it.
std::optional<compare::Comparison> CompareWithBaseline(const report::SiteReport& report,
                                                       const BaselineChoice& choice);

}  // namespace kwa::pipeline
