#pragma once
/// The values the dashboard and the PDF read when a run measured its pages on several devices:
/// each page's run per device, the score cells that show every device with the gap between
/// them, and the averages per device. With one device none of them is set, and the pages read
/// as they always have.

#include <vector>

#include "audit/types.h"
#include "compare/comparison.h"
#include "config/config.h"
#include "report/page_template.h"
#include "report/site_report.h"

namespace kwa::report {

/// Each device's run of the page, in the run's order: Name ("mobile"), Measured (the page has
/// a run on it), Audited (that run succeeded), Stem (the name of its report files, see
/// audit::ReportStem; "" when not measured), the four scores (Performance, SEO, Accessibility,
/// BestPractices as ScoreValue; PerfStr … BPStr their texts with the spread; PerfNum … BPNum by the
/// averages' rule, -1 when missing) and the Core Web Vitals texts (LCP, CLS, FCP, TBT, SI, TTI,
/// PageWeight).
tpl::Value DeviceRunsValue(const audit::AuditResult& page,
                           const std::vector<config::Device>& devices);

/// The dashboard's four score cells of a page, one per category: Key ("Perf"), V0 and V1 (each
/// device's shown score, -1 when missing), Gap (second minus first, "" when either is
/// missing: the side-by-side view sorts by it), GapText ("+12", "−7", "—") and Dev (per device:
/// Name, Class, Dot, Text, Delta). `delta` is the page's change since the baseline per category key
/// (DashboardPages' Delta), shown beside the first device's value.
tpl::Value DeviceScoreCells(const audit::AuditResult& page,
                            const std::vector<config::Device>& devices, const tpl::Record& delta);

/// Each category's band class on every device, space-separated in the run's order ("orange
/// green"): Perf, SEO, Acc, BP. The dashboard's band filters read the shown device's.
tpl::Record DeviceBands(const audit::AuditResult& page, const std::vector<config::Device>& devices);

/// The average cards per device: Name and Cards (AverageCards, with the changes since the
/// baseline on the first device's only).
tpl::Value DeviceCards(const SiteReport& report, const std::vector<config::Device>& devices,
                       const compare::Comparison* changes);

/// The gap of each category's average: Name ("Performance") and Text ("+12", "—").
tpl::Value AverageGaps(const SiteReport& report, const std::vector<config::Device>& devices);

/// "desktop − mobile": what a gap is, by the devices' names.
std::string GapLabel(const std::vector<config::Device>& devices);

}  // namespace kwa::report
