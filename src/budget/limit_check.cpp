#include "budget/limit_check.h"

namespace kwa::budget {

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
