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
const double* fraction(const Score& score) {
  const double* f = std::get_if<double>(&score);
  if (f == nullptr || !(*f >= 0.0 && *f <= 1.0)) return nullptr;
  return f;
}

}  // namespace

std::optional<int64_t> ShownScore(const Score& score) {
  const double* f = fraction(score);  // NaN fails too
  if (f == nullptr) return std::nullopt;
  // nearbyint rounds half to even in the default rounding mode, as "%.0f" does; a score of
  // -0 gives 0.
  return static_cast<int64_t>(std::nearbyint(*f * 100.0));
}

std::optional<ScoreRange> RangeOf(const std::vector<CategoryScores>& runs,
                                  std::optional<int64_t> CategoryScores::*category) {
  std::optional<ScoreRange> range;
  for (const auto& run : runs) {
    const auto& v = run.*category;
    if (!v) continue;
    range =
        range ? ScoreRange{std::min(range->Min, *v), std::max(range->Max, *v)} : ScoreRange{*v, *v};
  }
  return range;
}

CategoryScores ShownScores(const LighthouseRun& run) {
  return {ShownScore(run.Performance), ShownScore(run.SEO), ShownScore(run.Accessibility),
          ShownScore(run.BestPractices)};
}

int64_t ScoreForAverages(const Score& score) {
  const double* f = fraction(score);
  if (f == nullptr) return -1;
  return static_cast<int64_t>(std::trunc(*f * 100.0));
}

std::vector<const LighthouseRun*> AuditResult::LighthouseRuns() const {
  std::vector<const LighthouseRun*> runs{&Lighthouse};
  for (const auto& other : OtherDevices) runs.push_back(&other);
  return runs;
}

const LighthouseRun* AuditResult::LighthouseOn(config::Device d) const {
  for (const LighthouseRun* run : LighthouseRuns()) {
    if (run->Device == d) return run;
  }
  return nullptr;
}

const LighthouseRun* LighthouseRunOn(const AuditResult& page, config::Device d,
                                     std::span<const config::Device> devices) {
  if (devices.size() <= 1 || d == devices.front()) return &page.Lighthouse;
  for (const auto& run : page.OtherDevices) {
    if (run.Device == d) return &run;
  }
  return nullptr;
}

std::string ReportStem(const AuditResult& page, const LighthouseRun& run) {
  if (page.OtherDevices.empty()) return page.SafeName;
  return page.SafeName + "." + config::DeviceName(run.Device);
}

int64_t AuditResult::PerfNum() const {
  return ScoreForAverages(Lighthouse.Performance);
}
int64_t AuditResult::SEONum() const {
  return ScoreForAverages(Lighthouse.SEO);
}
int64_t AuditResult::AccNum() const {
  return ScoreForAverages(Lighthouse.Accessibility);
}
int64_t AuditResult::BPNum() const {
  return ScoreForAverages(Lighthouse.BestPractices);
}

std::span<const Pa11yIssue> ListedPa11yIssues(const AuditResult& page) {
  return std::span<const Pa11yIssue>(page.Pa11yIssues)
      .first(std::min(page.Pa11yIssues.size(), kPa11yListed));
}

}  // namespace kwa::audit
