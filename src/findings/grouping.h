#pragma once
/// Turns a run's page records and site checks into ranked groups.

#include <vector>

#include "audit/types.h"
#include "findings/findings.h"

namespace kwa::findings {

/// Every finding of `pages` (Lighthouse, axe, pa11y, sitespeed.io coach) and of `site` (ZAP
/// alerts, SiteOne's broken links), grouped by problem and ranked. Pages that ended at the
/// login page give no findings: what was measured there is the login page. Statuses are left
/// Unknown and no waiver is applied.
Findings GroupFindings(const std::vector<audit::AuditResult>& pages,
                       const audit::SiteAuditData& site);

/// The rank of a group: see the README's "Fix first" section for the formula.
double RankOf(const Group& g);

}  // namespace kwa::findings
