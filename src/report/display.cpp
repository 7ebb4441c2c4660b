#include "report/display.h"

#include <algorithm>

namespace kwa::report {
namespace {

/// The text of a fact without a value of its own.
template <class T>
std::string Missing(const platform::Reading<T>& fact) {
  if (fact.AsGiven) return *fact.AsGiven;
  return fact.Missing == platform::Absence::NotRecorded ? "" : kNotAvailable;
}

}  // namespace

std::string FormatScore(const audit::Score& score) {
  auto shown = audit::ShownScore(score);
  return shown ? std::to_string(*shown) : kNotAvailable;
}

std::string IntScoreText(int64_t v) {
  return v < 0 ? kNotAvailable : std::to_string(v);
}

std::string SpreadText(const std::vector<audit::CategoryScores>& runs,
                       std::optional<int64_t> audit::CategoryScores::*category) {
  if (runs.size() < 2) return "";
  auto range = audit::RangeOf(runs, category);
  if (!range) return "";
  return " (" + std::to_string(range->Min) + "\u2013" + std::to_string(range->Max) + ")";
}

std::string FactText(const audit::WholeFact& fact) {
  if (fact.AsGiven || !fact.Value) return Missing(fact);
  return std::to_string(*fact.Value);
}

std::string FactText(const audit::IndexFact& fact) {
  if (fact.AsGiven || !fact.Value) return Missing(fact);
  return *fact.Value ? "Indexable" : "Non-Indexable";
}

std::string YesNoText(const std::optional<bool>& passed) {
  if (!passed) return kNotAvailable;
  return *passed ? "Yes" : "No";
}

std::string MetricText(const audit::Metric& metric) {
  return metric.Shown ? *metric.Shown : kNotAvailable;
}

}  // namespace kwa::report
