#pragma once
/// Turns a run's page records and site checks into ranked groups.

#include <span>
#include <vector>

#include "audit/types.h"
#include "findings/findings.h"

namespace kwa::findings {

/// Every finding of `pages` (Lighthouse on each device of `devices`, axe, pa11y, sitespeed.io
/// coach) and of `site` (ZAP alerts, SiteOne's broken links), grouped by problem and ranked.
/// Pages that ended at the login page give no findings: what was measured there is the login
/// page. Statuses are left Unknown and no waiver is applied.
/// `devices`: the run's, in its order (empty: one, the pages'). A problem Lighthouse reports
/// on several devices is one group (its key, and so its fingerprint, names no device) that
/// lists the devices; a page and an item count once however many devices showed them, and a
/// page's savings are the largest one member gave there, on whichever device.
Findings GroupFindings(const std::vector<audit::AuditResult>& pages,
                       const audit::SiteAuditData& site,
                       std::span<const config::Device> devices = {});

/// The rank of a group: see the README's "Fix first" section for the formula.
double RankOf(const Group& g);

}  // namespace kwa::findings
