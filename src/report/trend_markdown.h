#pragma once
/// The "Trend" section of summary.md: the category averages of the site's last runs, one
/// line per category.

#include <cstddef>
#include <string>

#include "report/trend.h"

namespace kwa::report {

/// How many runs the summary's trend lines show, the newest ones.
inline constexpr size_t kTrendRunsInSummary = 5;

/// The section, from its "## " heading to the blank line after it: which runs (oldest first,
/// the last this one), one line per category with its values ("71 → 74 → N/A → 82", N/A where
/// a run had no average) and the store they were read from. "" when the trend is not drawn.
std::string TrendMarkdown(const Trend& trend);

}  // namespace kwa::report
