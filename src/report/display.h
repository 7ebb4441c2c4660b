#pragma once
/// Every value of a page record as the reports write it: the one place where a missing value
/// becomes "N/A", a score becomes its "%.0f" text and a fact becomes its words. The score
/// bands and marks are in rules.h; the two score rules in audit/types.h.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audit/types.h"

namespace kwa::report {

/// The text of a value asked for and not supplied.
inline constexpr const char* kNotAvailable = "N/A";

/// A category score as the reports print it: its ShownScore in decimal, or "N/A" (the text
/// form of the display rule; the averages use the other rule).
std::string FormatScore(const audit::Score& score);

/// Text form of an integer score: "N/A" when negative (not measured), else plain decimal.
std::string IntScoreText(int64_t v);

/// " (68–75)": the lowest and highest score of one category over a page's runs, or "" when
/// the page was measured once or no run scored the category.
std::string SpreadText(const std::vector<audit::CategoryScores>& runs,
                       std::optional<int64_t> audit::CategoryScores::*category);

/// A fact as the reports show it: the source's own text where it was kept, else the value
/// ("200"; "Indexable" or "Non-Indexable"), else "N/A" when not supplied and "" when never
/// recorded.
std::string FactText(const audit::WholeFact& fact);
std::string FactText(const audit::IndexFact& fact);

/// "Yes" for an audit passed, "No" for one failed, "N/A" without a score.
std::string YesNoText(const std::optional<bool>& passed);

/// A Lighthouse measurement as the reports show it: Lighthouse's own wording, or "N/A".
std::string MetricText(const audit::Metric& metric);

}  // namespace kwa::report
