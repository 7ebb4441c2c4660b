#pragma once
/// The one rule of every limit of a budget, for pages, flows and the site alike: a value
/// measured is held to the limit (a "min" limit from below, a "max" one from above); a value
/// not measured passes only where the rule allows missing values, and says why it is missing.

#include <optional>
#include <string>

#include "audit/types.h"
#include "budget/budget.h"
#include "budget/outcome.h"

namespace kwa::budget {

/// A value of a page, a flow's step or the site, or why there is none.
struct Measured {
  std::optional<double> Value;
  std::string Why;
};

inline Measured Missing(std::string why) {
  return {std::nullopt, std::move(why)};
}

/// A Lighthouse run's score of the category a budget key names ("performance", "seo",
/// "accessibility", anything else best practices).
const audit::Score& CategoryScore(const audit::LighthouseRun& run, std::string_view category);
/// A run's metric a budget key names ("lcp", "fcp", "tbt", "cls", "tti", "speedIndex", anything
/// else the page weight).
const std::optional<double>& MetricValue(const audit::PageMetrics& m, std::string_view metric);

/// The assertion of `limit` of `rule` on `m`.
Assertion CompareWithLimit(const Rule& rule, const Limit& limit, const Measured& m);

}  // namespace kwa::budget
