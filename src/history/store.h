#pragma once
/// The history of every run: one row per report folder in a database (SQLite by default, or a
/// team's PostgreSQL server), with each page's values, the tool states, the site checks, the
/// finding groups and the run's results.json, so later runs can draw trends and take a
/// baseline without the earlier folders. The store never costs a run: every operation is an
/// error value the caller turns into a warning.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/database.h"
#include "platform/error.h"
#include "report/site_report.h"
#include "report/trend.h"

namespace kwa::history {

/// The store's schema version this program writes. A store of an older version is migrated
/// forward when opened; one of a newer version is refused.
inline constexpr int64_t kSchemaVersion = 2;

/// The store used when --history names none, relative to the working folder: beside the
/// report folders.
inline constexpr const char* kDefaultAddress = "sqlite:lighthouse-reports/history.sqlite";

/// What kind of run a row holds. Slices are kept for the record and never drawn in a trend
/// nor taken as a baseline; a merged run stands for the whole list.
enum class RunKind { Run, Resumed, Merged, Slice };
std::string_view RunKindName(RunKind kind);  ///< "run", "resumed", "merged", "slice"

/// The commit and branch the CI names in its environment (GitHub, GitLab, Bitbucket, Jenkins,
/// CircleCI, Travis, Buildkite, Drone, Azure Pipelines, TeamCity); empty when none does.
struct Revision {
  std::string Commit;
  std::string Branch;
};
/// `get` reads a variable (std::getenv by default); tests pass their own.
Revision RevisionFromEnvironment(const std::function<const char*(const char*)>& get = nullptr);

/// What the store keeps of a run besides its report.
struct RunMeta {
  RunKind Kind = RunKind::Run;
  std::string Label;  ///< --label, "" when none
  Revision Rev;
  /// results.json exactly as written into the folder: later runs read their baseline from it.
  std::string ResultsText;
};

/// A run as the `history` command lists it.
struct RunSummary {
  int64_t Id = 0;
  std::string Site;    ///< the site's domain
  std::string Folder;  ///< the report folder's own name
  std::string Date;    ///< ISO 8601
  RunKind Kind = RunKind::Run;
  bool Interrupted = false;
  int64_t ShardIndex = 1, ShardCount = 1;
  std::string Preset;
  std::string Categories;
  int64_t Runs = 1;
  std::string Label, Commit, Branch;
  std::string LighthouseVersion;
  report::CategoryValues Averages{};
  int64_t PagesPlanned = 0;
  int64_t PagesAudited = 0;  ///< pages with a Lighthouse score, login pages left out
  /// "passed", "failed", "incomplete" (no error, but not every limit measured and met),
  /// "not-audited"; "" when the run had no budget.
  std::string Budget;
};

/// An earlier run whose results.json may serve as a baseline (read with Store::ResultsOf).
struct StoredRun {
  int64_t Id = 0;
  std::string Folder;
  std::string Date;
};

class Store {
 public:
  /// Opens the store at `address` (see platform::ParseDatabaseAddress), creating the folder of
  /// an SQLite file and the schema when missing, migrating an older schema forward. Refuses a
  /// store of a newer schema, naming both versions.
  static Result<Store> Open(std::string_view address, const platform::OpenOptions& options = {});

  /// The address as it may be printed (password masked).
  const std::string& Shown() const { return shown_; }

  /// Writes `report`'s run in one transaction: a run of the same site and folder written
  /// before (the same run, resumed) is replaced. Then, when `keep` > 0, only the newest `keep`
  /// whole runs of the site and preset stay (with the slices no older than the oldest kept).
  Status Write(const report::SiteReport& report, const RunMeta& meta, int64_t keep = 0);

  /// The trend of `report`'s site and preset: up to `last` earlier whole, uninterrupted runs
  /// (another folder than this one's, dated before it), oldest first, then `report` itself.
  Result<report::Trend> TrendOf(const report::SiteReport& report, size_t last = 20);
  /// The same, with this run named on the axis by `meta`'s label or commit, as the store will
  /// name it once written.
  Result<report::Trend> TrendOf(const report::SiteReport& report, const RunMeta& meta,
                                size_t last = 20);

  /// The earlier whole, uninterrupted runs of `domain` (another folder than `exceptFolder`,
  /// dated before `beforeIso`), newest first, at most `limit`: the baseline candidates. Their
  /// results are read one at a time (ResultsOf): the newest is usually the one taken, and a
  /// large site's results.json runs to tens of megabytes.
  Result<std::vector<StoredRun>> EarlierRuns(const std::string& domain,
                                             const std::string& beforeIso,
                                             const std::string& exceptFolder, size_t limit = 20);

  /// The results.json a run stored; "" when it stored none (its file could not be written).
  /// Fails when the run is gone or its stored bytes cannot be read back.
  Result<std::string> ResultsOf(int64_t id);

  /// The whole runs (no slices) of each site, or of `site` only ("" for all), the newest
  /// `last` per site plus the one before them (for the change of the oldest shown), newest
  /// first, sites in name order.
  Result<std::vector<RunSummary>> Runs(const std::string& site, size_t last);

 private:
  Store(std::unique_ptr<platform::Database> db, std::string shown)
      : db_(std::move(db)), shown_(std::move(shown)) {}
  /// Removes the runs `ids` with their rows in every table; inside the caller's transaction.
  Status remove(const std::vector<int64_t>& ids);
  /// Keeps the newest `keep` whole runs of `site` and `preset`, and the slices no older than
  /// the oldest of them; inside the caller's transaction.
  Status retain(const std::string& site, const std::string& preset, int64_t keep);
  std::unique_ptr<platform::Database> db_;
  std::string shown_;
};

}  // namespace kwa::history
