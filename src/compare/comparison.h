#pragma once
/// What changed between an earlier run (the baseline) and this one, page by page and for the
/// site. A pure function of the two runs' results, so every report shows the same changes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audit/types.h"
#include "compare/baseline.h"

namespace kwa::compare {

enum class Category { Performance = 0, SEO = 1, Accessibility = 2, BestPractices = 3 };
inline constexpr Category kCategories[] = {Category::Performance, Category::SEO,
                                           Category::Accessibility, Category::BestPractices};

/// "performance", "seo", "accessibility", "best-practices": the keys of results.json.
const char* CategoryKey(Category c);
/// "Performance", "SEO", "Accessibility", "Best Practices": the names people read.
const char* CategoryName(Category c);

/// A score present in both runs. Delta is After − Before in points.
struct ScoreChange {
  Category Cat = Category::Performance;
  int64_t Before = 0;
  int64_t After = 0;
  /// The change is smaller than what two identical runs differ by: not a real change.
  bool WithinNoise = false;
  int64_t Delta() const { return After - Before; }
};

/// What moved on a page that both runs audited.
struct PageChange {
  std::string URL;
  /// Every category scored in both runs, changed or not, in category order.
  std::vector<ScoreChange> Scores;
  std::vector<audit::AuditRef> NewChecks, FixedChecks;
  std::vector<std::string> NewAxe, FixedAxe;
  std::vector<std::string> NewPa11y, FixedPa11y;

  /// The change of one category, or null when it was not scored in both runs.
  const ScoreChange* Find(Category c) const;
  bool HasFindings() const;
};

struct Comparison {
  std::string BaselineFolder;
  std::string BaselineDate;  ///< ISO 8601, as the baseline's results.json has it
  std::vector<ScoreChange> Averages;
  std::vector<std::string> NewPages, GonePages;
  /// One entry per page of this run that the baseline also had, in this run's page order.
  std::vector<PageChange> Pages;
  /// Set when both runs have a grade and they differ.
  std::optional<std::string> GradeBefore, GradeAfter;
  std::vector<AlertKey> NewAlerts, FixedAlerts;
  /// Set when both runs counted broken links and the counts differ.
  std::optional<int64_t> BrokenBefore, BrokenAfter;

  /// The page's changes, or null for a page the baseline did not have.
  const PageChange* FindPage(std::string_view url) const;
  /// Anything at all to show: a score moved, a finding came or went, a page came or went.
  bool Empty() const;
};

/// "YYYY-MM-DD HH:MM" of an ISO 8601 date; the text unchanged when it has another form.
std::string ShortDate(std::string_view iso);

/// What is compared of the current run: the pages, the averages (-1 for none, in category
/// order), the site-wide checks and the runs per page.
struct CurrentRun {
  const std::vector<audit::AuditResult>* Pages = nullptr;
  int64_t Averages[4] = {-1, -1, -1, -1};
  const audit::SiteAuditData* Site = nullptr;
  int64_t Runs = 1;
};

/// The changes from `baseline` to `current`.
///
/// Noise: only performance scores get an allowance. When both runs measured each page 3 or
/// more times, a change no larger than the spread between a page's runs, in the baseline and
/// now alike, is within noise (for the averages, the mean spread over the pages). Otherwise a
/// performance change of fewer than 5 points is.
///
/// Findings are compared only where the tool ran in both runs, and failing checks only where
/// Lighthouse did: a tool that was skipped this time has not fixed anything.
Comparison Compare(const Baseline& baseline, const CurrentRun& current);

/// The `comparison` member of results.json.
nlohmann::json ComparisonJson(const Comparison& c);

/// "▲ 5", "▼ 12", "±0": the change in points with its arrow.
std::string DeltaText(int64_t delta);

}  // namespace kwa::compare
