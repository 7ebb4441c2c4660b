#pragma once
/// A score of one category in two runs, and the noise rule that tells a real change from the
/// difference between two identical runs: what the pages' and the flows' comparisons share.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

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

/// The noise rule for one change of `delta` points: only performance gets an allowance. With
/// `spreads` (the baseline's and this run's spread width, when both measured often enough to
/// have one) a change no larger than both is within noise; without, one of fewer than 5 points.
bool WithinNoise(Category c, int64_t delta, std::optional<std::pair<int64_t, int64_t>> spreads);

/// Score changes as results.json writes them: {category: {before, after, delta, withinNoise}}.
nlohmann::json ScoreChangesJson(const std::vector<ScoreChange>& changes);

}  // namespace kwa::compare
