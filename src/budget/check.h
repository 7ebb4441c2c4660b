#pragma once
/// Applies a budget to one site's results.

#include <span>
#include <vector>

#include "audit/flow.h"
#include "audit/types.h"
#include "budget/budget.h"
#include "budget/outcome.h"
#include "compare/comparison.h"
#include "findings/findings.h"

namespace kwa::budget {

/// Tries every rule on the site: each page limit on every page whose address the rule's
/// pattern matches, each site limit once. What is compared:
///   minScore.*        the category score as the reports round it, at least the limit;
///   maxMetric.*       Lighthouse's numeric value (ms, unitless CLS, bytes), at most the limit;
///   maxAxe.<impact>   axe violations (rules broken, not elements) of that impact; .total all;
///   maxScoreDrop.*    the points the category score fell since the baseline run, at most the
///                     limit; a fall within noise passes, and a page without a score in both
///                     runs (or a run without a baseline) gets no such assertion;
///   maxPa11yErrors    pa11y issues of type "error", all of them (not only those listed);
///   minObservatoryGrade  the grade, at least as good as the limit on the scale A+ ... F;
///   maxZapAlerts.<risk>  ZAP alerts (kinds of alert, not their instances) of that risk;
///   maxBrokenLinks    the SiteOne crawler's broken links;
///   maxFindings.<key> the finding groups that are not waived (an expired waiver counts again)
///                     with a page the rule matches: all of them ("total"), exactly those of a
///                     severity, of an area, or of an area and severity ("accessibility.serious");
///   maxNewFindings.<key>  the same, of the groups new since the baseline run.
/// A finding limit is not measured when an area it counts (the named one; every area for
/// "total" and a severity) was measured by none of its tools: performance, SEO and best
/// practices by a Lighthouse score of that category on a page the rule matches, accessibility
/// by that score or by axe or pa11y on such a page, security by the ZAP scan, links by the
/// SiteOne crawl. Otherwise a count of 0 would pass for a site nothing looked at. A limit on
/// new findings is also not measured without a baseline that kept its findings.
/// A check that did not run, or gave no value, is "not measured": a failure unless the rule
/// allows missing values. A page that ended at the login page was not measured at all: every
/// limit on it is "not measured (redirected to login)". A maxScoreDrop on a category the
/// baseline scored and this run could not is "not measured" with the reason too.
/// Assertions come page by page in page order, then the site's; within a page rule by rule,
/// and within a rule in the order of the keys in budget.h.
///
/// `devices`: the devices the run measured, in its order (empty: one, the pages'). A rule's
/// Lighthouse limits (minScore, maxMetric, maxScoreDrop) are tried once per device it holds
/// to (its `device`, or every device of the run), each device's pass in the run's order, and
/// each such assertion names its device when the run has several; axe and pa11y limits are
/// tried once a page, in the first device's pass. A page whose run on a device failed or was
/// not kept is "not measured" on that device, never passed. maxScoreDrop is tried on the first
/// device, the one the comparison compares. A finding limit of a rule with a device counts
/// the groups Lighthouse saw on that device and those of the tools that run once a page or
/// once a site; it needs that device measured on every page the rule matches. One of a rule
/// without a device counts every group once and needs every device measured.
///
/// `siteChecked` false (a shard that left the site-wide checks to shard 1): the site limits
/// are not tried here, neither passed nor failed; the merge of the shards tries them. So are
/// the finding limits, whose groups span the whole site. A rule with finding limits and a
/// pattern that matched no page checked nothing, as one with page limits.
/// `found` null: no findings were gathered, and every finding limit is not measured.
/// `wholeList` false (any shard of several, shard 1 too): the folder holds a slice of the
/// pages, so a count of groups would be a part passed as the whole; the finding limits are left
/// to the merge, as the site limits are.
///
/// `flows`: the site's flows, each with its replay per device. The flow rules are tried on
/// them (FlowAssertions: each limit on every measured step whose mode measures it, per device
/// as the Lighthouse limits of pages are; a step that failed or did not run is not measured),
/// after the pages and before the site. A flow rule whose flow is none of them tries nothing
/// here and is not "unmatched": its flow belongs to another site, or to shard 1.
Outcome Check(const Budget& budget, const std::vector<audit::AuditResult>& pages,
              const audit::SiteAuditData& site, const compare::Comparison* changes = nullptr,
              bool siteChecked = true, const findings::Findings* found = nullptr,
              bool wholeList = true, std::span<const config::Device> devices = {},
              std::span<const audit::FlowResult> flows = {});

}  // namespace kwa::budget
