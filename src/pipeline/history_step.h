#pragma once
/// The run's history around its reports: the store is opened once the pages are audited, the
/// trend (and, when no report folder serves, the baseline) is read from it before the reports,
/// and the run is written into it after them. A store that cannot be opened, read or written
/// costs the run nothing but a warning.

#include <cstdint>
#include <optional>
#include <string>

#include "history/store.h"
#include "report/site_report.h"

namespace kwa::pipeline {

/// How runs are recorded, as the flags say (--history, --no-history, --history-keep, --label).
struct HistoryChoice {
  bool Off = false;
  std::string Address;  ///< "" for the store beside the report folders
  int64_t Keep = 0;     ///< newest runs kept per site and preset; 0 keeps all
  std::string Label;
};

/// The default store of a report folder: history.sqlite beside it (in lighthouse-reports/).
std::string DefaultHistoryAddress(const std::string& reportDir);

/// One site's connection to the store; closed (and every call a no-op) when the history is
/// off or the store could not be opened, which is said in one warning line.
class SiteHistory {
 public:
  static SiteHistory Open(const HistoryChoice& choice, const std::string& reportDir);

  /// The store, or null when closed.
  history::Store* Store() { return store_ ? &*store_ : nullptr; }

  /// Fills report.History with the site's earlier runs and this one (report's pages and
  /// averages complete). A failure is a warning and leaves no trend.
  void ReadTrend(report::SiteReport& report);

  /// Writes the run (its reports written) as `kind`, with `results`, its results.json as
  /// written ("" when it could not be): a later run's baseline is read from it. A failure is a
  /// warning.
  void Record(const report::SiteReport& report, history::RunKind kind, std::string results);

 private:
  /// What names this run: its label, and the commit and branch the CI gives.
  history::RunMeta meta(history::RunKind kind) const;
  HistoryChoice choice_;
  std::optional<history::Store> store_;
};

/// The kind of run a report folder holds: a shard's slice, a resumed run or a new one.
history::RunKind KindOf(const report::SiteReport& report, bool resumed);

}  // namespace kwa::pipeline
