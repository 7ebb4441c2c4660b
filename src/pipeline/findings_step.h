#pragma once
/// The findings of a site's run: its pages' and site checks' problems grouped, the waivers
/// applied and each group's status against the baseline the comparison chose. Runs once the
/// page loop and the site-wide checks have ended, before the budget is checked: nothing of
/// ours runs while Lighthouse measures a page.

#include <ctime>
#include <string>
#include <string_view>

#include "findings/waivers.h"
#include "report/site_report.h"

namespace kwa::pipeline {

/// "YYYY-MM-DD" of a local time: the day a waiver's expiry date is compared with.
std::string WaiverDate(const std::tm& local);

/// Today's local date as WaiverDate writes it.
std::string Today();

/// Sets report.Findings from report.Pages and report.Site: grouped, then marked by `waivers`
/// (null without --waivers) as of `today`, each expired waiver named in a [WARN] line, then
/// given their statuses against report.Changes' baseline groups (every status unknown when
/// there is no comparison, or its baseline kept no findings).
void GatherFindings(report::SiteReport& report, const findings::Waivers* waivers,
                    std::string_view today);

}  // namespace kwa::pipeline
