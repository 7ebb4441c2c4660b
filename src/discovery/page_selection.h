#pragma once
/// How a run chose its pages: where the list came from and what narrowed it. Two runs are
/// compared page for page only when they chose their pages alike; a run that listed its pages
/// from a file, or filtered them otherwise, would show pages as gone that were only left out.
/// Plain data: the journal, results.json and the baseline chooser read and write it.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kwa::discovery {

struct PageSelection {
  /// "discovery" (sitemap, crawler, wget or Screaming Frog, whichever answered) or "list"
  /// (--pages). The discovery method itself is not part of it: the chain falls back from one
  /// to the next on its own, and every method looks for the same pages.
  std::string Source = "discovery";
  std::vector<std::string> Include;  ///< --include expressions, as given
  std::vector<std::string> Exclude;  ///< --exclude expressions, as given
  bool Robots = false;               ///< --robots
  int64_t Max = 0;                   ///< --max, 0 for no cap (below 1 means no cap too)

  /// Alike for comparison: the same source, cap and robots rule, and the same expressions in
  /// any order.
  bool SameAs(const PageSelection& other) const;
  /// What differs from `other`, for people: "--include", "the page source (list, not
  /// discovery)"; "" when SameAs.
  std::string Difference(const PageSelection& other) const;
};

/// {"source", "include", "exclude", "robots", "max"}.
nlohmann::json PageSelectionJson(const PageSelection& s);
/// The JSON written by PageSelectionJson; none for anything else (a missing member, a value of
/// another kind): a selection that cannot be read is not known.
std::optional<PageSelection> PageSelectionFrom(const nlohmann::json& j);

}  // namespace kwa::discovery
