#pragma once
/// The pieces the two HTML pages are made of: badges, pills and small text rules, and the
/// conversion of the audit records into the values the page templates read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audit/types.h"
#include "budget/outcome.h"
#include "report/markup.h"
#include "report/page_template.h"

namespace kwa::report {

// index.html

/// The Observatory grade as a coloured badge; the grade is shown as passed, escaped.
Markup ObsBadge(std::string_view grade);
/// The number of axe violations as a badge: "axe-ok" up to 0, "axe-warn" 1 to 5, else "axe-crit".
Markup AxeBadge(int64_t count);
/// Issues typed exactly "error".
int64_t Pa11yCount(const std::vector<audit::Pa11yIssue>& issues);
/// The sitespeed.io coach score in its band colour, or the N/A span when negative.
Markup CoachBadge(int64_t score);

/// A per-page tool's cell: what `ran` shows when the tool ran, "skipped" when it was left
/// out, and "N/A" with the reason as its title when it failed, so an empty result of a tool
/// that never ran cannot pass for a clean one.
Markup ToolCell(audit::ToolState state, std::string_view reason, const Markup& ran);

// report.pdf

/// A score pill with a bar `v` percent wide, or the N/A pill when negative.
Markup PdfPill(int64_t v);
/// "yes" for yes/present, "no" for no/missing, else "" (any letter case).
std::string BoolClass(std::string_view s);
/// "risk-high", "risk-medium", "risk-low" by the risk's name in any letter case, else "risk-info".
std::string RiskClass(std::string_view risk);
/// The grade, or "N/A" when it is empty.
std::string ObsText(std::string_view grade);
/// True when i % j (truncating, the remainder taking the sign of i) is 1; false for j of 0.
bool Mod(int64_t i, int64_t j);
/// Drops a leading "https://", then a leading "http://" (both exact in case).
std::string StripProto(std::string_view s);

// Values the page templates read

/// A category score as a template value: a fraction stays a number, a text stays a text, and
/// no value stays none, so the band functions tell them apart as on the records.
tpl::Value ScoreValue(const audit::Score& s);
/// One page's record with every field of AuditResult and its Str/Num accessors.
tpl::Value ResultValue(const audit::AuditResult& r);
tpl::Value ResultsValue(const std::vector<audit::AuditResult>& results);
tpl::Value SiteValue(const audit::SiteAuditData& site);
/// The budget block of the dashboard: File, Total, Errors, Warnings, Class ("pass", "warn" or
/// "fail"), Failed (the failed assertions: Page, Rule, Limit, Actual, Level) and Unmatched
/// (the numbers of rules that matched no page).
tpl::Value BudgetValue(const budget::Outcome& outcome);

/// The template functions both pages share, by the name the templates call them.
namespace funcs {
Result<tpl::Value> HtmlClass(std::span<const tpl::Value> args);
Result<tpl::Value> ScoreDot(std::span<const tpl::Value> args);
Result<tpl::Value> FormatIndexClass(std::span<const tpl::Value> args);
Result<tpl::Value> ObsBadge(std::span<const tpl::Value> args);
Result<tpl::Value> AxeBadge(std::span<const tpl::Value> args);
Result<tpl::Value> Pa11yCount(std::span<const tpl::Value> args);
Result<tpl::Value> CoachBadge(std::span<const tpl::Value> args);
/// toolCell "ran"|"skipped"|"failed" reason value: the value (markup, text or integer) when the
/// tool ran, else the skipped or N/A mark.
Result<tpl::Value> ToolCell(std::span<const tpl::Value> args);
/// Of a list: true when it is empty; of a truth value: its negation; of anything else: false.
Result<tpl::Value> Not(std::span<const tpl::Value> args);
Result<tpl::Value> PdfClass(std::span<const tpl::Value> args);
Result<tpl::Value> Pill(std::span<const tpl::Value> args);
Result<tpl::Value> BoolClass(std::span<const tpl::Value> args);
Result<tpl::Value> ObsText(std::span<const tpl::Value> args);
/// Text form of an integer score: "N/A" when negative, else decimal (coachText, formatScore).
Result<tpl::Value> IntText(std::span<const tpl::Value> args);
Result<tpl::Value> ZapAlertCount(std::span<const tpl::Value> args);
Result<tpl::Value> RiskClass(std::span<const tpl::Value> args);
Result<tpl::Value> Mod(std::span<const tpl::Value> args);
Result<tpl::Value> StripProto(std::span<const tpl::Value> args);
}  // namespace funcs

}  // namespace kwa::report
