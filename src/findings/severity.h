#pragma once
/// Each tool's words for how bad a problem is, on one scale (axe's), and the area a finding is
/// about. The mapping is the README's table ("Fix first").

#include <cstdint>
#include <string_view>

#include "audit/types.h"
#include "findings/findings.h"

namespace kwa::findings {

/// axe's impact as it is; an impact axe did not give (or a new word) is minor.
Severity AxeSeverity(std::string_view impact);
/// Lighthouse by the audit's weight in its category: 10 or more critical, 7 serious, 3 moderate,
/// above 0 minor. Performance audits (their weights are the metrics' share of the score, not
/// harm) and audits of no weight (insights, opportunities) by score: below 0.5 serious, else
/// moderate.
Severity LighthouseSeverity(const audit::LighthouseFinding& f);
/// pa11y: error serious, warning moderate, notice (or anything else) minor.
Severity Pa11ySeverity(std::string_view type);
/// ZAP's risk: High critical, Medium serious, Low moderate, Informational (or other) minor.
Severity ZAPSeverity(std::string_view risk);
/// The coach's score of its advice: below 50 serious, below 90 moderate, else minor.
Severity CoachSeverity(int64_t score);
/// A link to an address that answers with an error.
inline constexpr Severity kBrokenLinkSeverity = Severity::Serious;

/// A Lighthouse finding's area by the category that lists it; one no category lists is a best
/// practice.
Area LighthouseArea(std::string_view category);

/// What a page affected counts in the rank: critical 8, serious 4, moderate 2, minor 1.
int SeverityWeight(Severity s);

}  // namespace kwa::findings
