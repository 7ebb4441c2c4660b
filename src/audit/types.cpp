#include "audit/types.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kwa::audit {

const char* ToolStateName(ToolState s) {
  switch (s) {
    case ToolState::Ran:
      return "ran";
    case ToolState::Failed:
      return "failed";
    case ToolState::Skipped:
      break;
  }
  return "skipped";
}

SitespeedMetrics SitespeedNotMeasured() {
  return {kNA, kNA, kNA, -1};
}

std::string FormatWhole(double v) {
  // Room for the largest double in full (309 digits and a sign): a shorter buffer would cut a
  // huge number into another, smaller-looking one.
  char buf[320];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

namespace {

/// The fraction a score holds, or nullptr when it holds none: a text, no value, or a number
/// outside 0 to 1, which is no Lighthouse score and would overflow a whole percentage.
const double* Fraction(const Score& score) {
  const double* f = std::get_if<double>(&score);
  if (f == nullptr || !(*f >= 0.0 && *f <= 1.0)) return nullptr;
  return f;
}

}  // namespace

std::string formatScore(const Score& score) {
  const double* f = Fraction(score);
  if (f == nullptr) return kNA;
  return FormatWhole(*f * 100.0 + 0.0);  // + 0.0: a score of -0 reads "0", not "-0"
}

std::optional<int64_t> ShownScore(const Score& score) {
  const double* f = std::get_if<double>(&score);
  if (f == nullptr || !(*f >= 0.0 && *f <= 1.0)) return std::nullopt;  // NaN fails too
  // nearbyint rounds half to even in the default rounding mode, as "%.0f" does.
  return static_cast<int64_t>(std::nearbyint(*f * 100.0));
}

std::string SpreadText(const std::vector<CategoryScores>& runs,
                       std::optional<int64_t> CategoryScores::*category) {
  if (runs.size() < 2) return "";
  std::optional<int64_t> lo, hi;
  for (const auto& run : runs) {
    const auto& v = run.*category;
    if (!v) continue;
    lo = lo ? std::min(*lo, *v) : *v;
    hi = hi ? std::max(*hi, *v) : *v;
  }
  if (!lo) return "";
  return " (" + std::to_string(*lo) + "\u2013" + std::to_string(*hi) + ")";
}

int64_t parseScore(const Score& score) {
  const double* f = Fraction(score);
  if (f == nullptr) return -1;
  return static_cast<int64_t>(std::trunc(*f * 100.0));
}

std::string AuditResult::PerfStr() const {
  return formatScore(Performance);
}
std::string AuditResult::SEOStr() const {
  return formatScore(SEO);
}
std::string AuditResult::AccStr() const {
  return formatScore(Accessibility);
}
std::string AuditResult::BPStr() const {
  return formatScore(BestPractices);
}
int64_t AuditResult::PerfNum() const {
  return parseScore(Performance);
}
int64_t AuditResult::SEONum() const {
  return parseScore(SEO);
}
int64_t AuditResult::AccNum() const {
  return parseScore(Accessibility);
}
int64_t AuditResult::BPNum() const {
  return parseScore(BestPractices);
}

}  // namespace kwa::audit
