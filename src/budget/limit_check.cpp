#include "budget/limit_check.h"

namespace kwa::budget {

const audit::Score& CategoryScore(const audit::LighthouseRun& run, std::string_view category) {
  return category == "performance"     ? run.Performance
         : category == "seo"           ? run.SEO
         : category == "accessibility" ? run.Accessibility
                                       : run.BestPractices;
}

const std::optional<double>& MetricValue(const audit::PageMetrics& m, std::string_view metric) {
  return metric == "lcp"          ? m.LCP.Value
         : metric == "fcp"        ? m.FCP.Value
         : metric == "tbt"        ? m.TBT.Value
         : metric == "cls"        ? m.CLS.Value
         : metric == "tti"        ? m.TTI.Value
         : metric == "speedIndex" ? m.SI.Value
                                  : m.PageWeight.Value;
}

Assertion CompareWithLimit(const Rule& rule, const Limit& limit, const Measured& m) {
  Assertion a;
  a.Rule = rule.Number;
  a.Key = limit.Key;
  a.Limit = limit.Value;
  a.Severity = rule.Severity;
  if (m.Value) {
    a.Actual = *m.Value;
    a.Passed = limit.Key.starts_with("min") ? *m.Value >= limit.Value : *m.Value <= limit.Value;
  } else {
    a.Why = m.Why;
    a.Passed = rule.AllowMissing;
  }
  return a;
}

}  // namespace kwa::budget
