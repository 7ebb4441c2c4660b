#pragma once
/// The site's recent runs as the reports draw them: the category averages run by run, and each
/// page's scores over the same runs. Read from the history store before the reports are written,
/// with this run as the last point.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kwa::report {

/// Per category, in the order performance, seo, accessibility, best-practices (the order of
/// compare::PageScores): a shown score, none where the run had none.
using CategoryValues = std::array<std::optional<int64_t>, 4>;

struct TrendRun {
  std::string Date;  ///< ISO 8601, as the run's results.json has it
  /// What names the run on an axis: its --label, else its commit's first 7 characters, else
  /// its date as "MM-DD HH:MM".
  std::string Name;
  CategoryValues Averages{};
};

struct Trend {
  /// Oldest first; the last is this run. Earlier runs are those of the same site and device
  /// that audited the whole site (no shard's slice, no interrupted run).
  std::vector<TrendRun> Runs;
  /// Each page of this run: its scores in each of Runs (the same length, aligned; a page not
  /// audited in a run has no values there).
  std::map<std::string, std::vector<CategoryValues>> Pages;
  /// The store the runs were read from, as it may be printed (password masked).
  std::string Source;

  /// A trend is drawn, or claimed in words, only over two runs or more.
  bool Drawn() const { return Runs.size() >= 2; }
};

}  // namespace kwa::report
