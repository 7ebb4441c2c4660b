#include "history/store.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>

#include "history/rows.h"
#include "history/schema.h"
#include "platform/deflate.h"

namespace kwa::history {
namespace {

using platform::SqlRow;
using platform::SqlValue;

/// The kinds that stand for a whole run of the site's page list, in SQL.
constexpr std::string_view kWhole = "kind <> 'slice'";

int64_t IntOf(const SqlValue& v, int64_t otherwise = 0) {
  const auto* n = std::get_if<int64_t>(&v);
  return n != nullptr ? *n : otherwise;
}
std::optional<int64_t> MaybeInt(const SqlValue& v) {
  const auto* n = std::get_if<int64_t>(&v);
  return n != nullptr ? std::optional<int64_t>(*n) : std::nullopt;
}
std::string TextOf(const SqlValue& v) {
  const auto* s = std::get_if<std::string>(&v);
  return s != nullptr ? *s : std::string();
}
/// Bytes come back as a Blob; a text is taken too, so a column read another way still works.
std::string BytesOf(const SqlValue& v) {
  if (const auto* b = std::get_if<platform::Blob>(&v)) return b->Bytes;
  return TextOf(v);
}

RunKind KindFromName(std::string_view name) {
  for (RunKind k : {RunKind::Run, RunKind::Resumed, RunKind::Merged, RunKind::Slice}) {
    if (RunKindName(k) == name) return k;
  }
  return RunKind::Run;
}

report::CategoryValues ValuesAt(const SqlRow& row, size_t first) {
  return {MaybeInt(row[first]), MaybeInt(row[first + 1]), MaybeInt(row[first + 2]),
          MaybeInt(row[first + 3])};
}

report::CategoryValues AveragesOf(const report::Averages& avg) {
  auto one = [](int64_t v) { return v < 0 ? std::nullopt : std::optional<int64_t>(v); };
  return {one(avg.Performance), one(avg.SEO), one(avg.Accessibility), one(avg.BestPractices)};
}

/// A run's name on a trend's axis: its label, else its commit's first 7 characters, else its
/// date as "MM-DD HH:MM".
std::string TrendName(const std::string& label, const std::string& commit,
                      const std::string& date) {
  if (!label.empty()) return label;
  if (!commit.empty()) return commit.substr(0, 7);
  if (date.size() >= 16) return date.substr(5, 5) + " " + date.substr(11, 5);
  return date;
}

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

/// A limit for SQL's LIMIT: 0 means none.
int64_t LimitOf(size_t n) {
  return n == 0 || n > static_cast<size_t>(std::numeric_limits<int64_t>::max())
             ? std::numeric_limits<int64_t>::max()
             : static_cast<int64_t>(n);
}

std::vector<SqlRow> IdRows(const std::vector<int64_t>& ids) {
  std::vector<SqlRow> rows;
  rows.reserve(ids.size());
  for (int64_t id : ids) rows.push_back({id});
  return rows;
}

}  // namespace

std::string_view RunKindName(RunKind kind) {
  switch (kind) {
    case RunKind::Run:
      return "run";
    case RunKind::Resumed:
      return "resumed";
    case RunKind::Merged:
      return "merged";
    case RunKind::Slice:
      return "slice";
  }
  return "run";
}

Result<Store> Store::Open(std::string_view address, const platform::OpenOptions& options) {
  auto parsed = platform::ParseDatabaseAddress(address);
  if (!parsed) return std::unexpected(parsed.error());
  if (parsed->Dialect == platform::SqlDialect::SQLite) {
    // The default store sits beside the report folders, which a first run has not made yet.
    const auto folder = std::filesystem::path(parsed->Target).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
      std::filesystem::create_directories(folder, ec);
      if (ec) {
        return Fail("history store " + parsed->Shown + ": cannot create the folder " +
                    folder.string() + ": " + ec.message());
      }
    }
  }
  auto db = platform::OpenDatabase(*parsed, options);
  if (!db) return std::unexpected(db.error());
  if (auto migrated = Migrate(**db, Migrations(), parsed->Shown); !migrated) {
    return std::unexpected(migrated.error());
  }
  return Store(std::move(*db), parsed->Shown);
}

Status Store::remove(const std::vector<int64_t>& ids) {
  if (ids.empty()) return {};
  const auto rows = IdRows(ids);
  for (std::string_view table : kChildTables) {
    if (auto gone = db_->ExecMany("DELETE FROM " + std::string(table) + " WHERE run_id = ?", rows);
        !gone) {
      return gone;
    }
  }
  return db_->ExecMany("DELETE FROM runs WHERE id = ?", rows);
}

Status Store::retain(const std::string& site, const std::string& preset, int64_t keep) {
  auto whole = db_->Query("SELECT id, epoch FROM runs WHERE site = ? AND preset = ? AND " +
                              std::string(kWhole) + " ORDER BY epoch DESC, id DESC",
                          {site, preset});
  if (!whole) return std::unexpected(whole.error());
  if (static_cast<int64_t>(whole->size()) <= keep) return {};
  std::vector<int64_t> doomed;
  for (size_t i = static_cast<size_t>(keep); i < whole->size(); ++i) {
    doomed.push_back(IntOf((*whole)[i][0]));
  }
  // Slices older than the oldest run kept belong to runs no longer kept.
  const SqlRow& oldest = (*whole)[static_cast<size_t>(keep) - 1];
  auto slices = db_->Query(
      "SELECT id FROM runs WHERE site = ? AND preset = ? AND kind = 'slice' AND (epoch < ? OR "
      "(epoch = ? AND id < ?))",
      {site, preset, oldest[1], oldest[1], oldest[0]});
  if (!slices) return std::unexpected(slices.error());
  for (const auto& row : *slices) doomed.push_back(IntOf(row[0]));
  return remove(doomed);
}

Status Store::Write(const report::SiteReport& report, const RunMeta& meta, int64_t keep) {
  RunRows rows = RowsOf(report, meta, Now());
  if (auto begun = db_->Begin(); !begun) return begun;
  auto fail = [&](const Error& e) {
    db_->Rollback();
    return std::unexpected(e);
  };
  const std::string site = report.Cfg.Domain;
  // The same folder written before is the same run, resumed: it is replaced whole.
  auto earlier = db_->Query("SELECT id FROM runs WHERE site = ? AND folder = ?",
                            {site, FolderName(report.Cfg.ReportDir)});
  if (!earlier) return fail(earlier.error());
  std::vector<int64_t> replaced;
  for (const auto& row : *earlier) replaced.push_back(IntOf(row[0]));
  if (auto gone = remove(replaced); !gone) return fail(gone.error());

  auto inserted = db_->Query(rows.InsertRun, rows.Run);
  if (!inserted) return fail(inserted.error());
  if (inserted->empty()) return fail(Error{"history store " + shown_ + ": the run got no id"});
  const SqlValue id = inserted->front().front();
  for (auto& table : rows.Children) {
    if (table.Rows.empty()) continue;
    for (auto& row : table.Rows) row[0] = id;
    if (auto written = db_->ExecMany(table.Insert, table.Rows); !written) {
      return fail(written.error());
    }
  }
  if (keep > 0) {
    if (auto kept = retain(site, report.Cfg.Preset, keep); !kept) return fail(kept.error());
  }
  if (auto done = db_->Commit(); !done) return fail(done.error());
  return {};
}

Result<report::Trend> Store::TrendOf(const report::SiteReport& report, size_t last) {
  return TrendOf(report, RunMeta{}, last);
}

Result<report::Trend> Store::TrendOf(const report::SiteReport& report, const RunMeta& meta,
                                     size_t last) {
  const auto& cfg = report.Cfg;
  report::Trend trend;
  trend.Source = shown_;
  std::vector<int64_t> ids;
  if (last > 0) {
    const int64_t before = EpochOf(cfg.AuditDateISO).value_or(Now());
    auto runs = db_->Query(
        "SELECT id, audit_date, label, commit_id, avg_performance, avg_seo, avg_accessibility, "
        "avg_best_practices FROM runs WHERE site = ? AND preset = ? AND " +
            std::string(kWhole) +
            " AND interrupted = 0 AND folder <> ? AND epoch < ? ORDER BY epoch DESC, id DESC "
            "LIMIT ?",
        {cfg.Domain, cfg.Preset, FolderName(cfg.ReportDir), before, LimitOf(last)});
    if (!runs) return std::unexpected(runs.error());
    for (auto it = runs->rbegin(); it != runs->rend(); ++it) {
      const SqlRow& row = *it;
      ids.push_back(IntOf(row[0]));
      trend.Runs.push_back({TextOf(row[1]),
                            TrendName(TextOf(row[2]), TextOf(row[3]), TextOf(row[1])),
                            ValuesAt(row, 4)});
    }
  }
  trend.Runs.push_back({cfg.AuditDateISO, TrendName(meta.Label, meta.Rev.Commit, cfg.AuditDateISO),
                        AveragesOf(report.Avg)});

  const size_t points = trend.Runs.size();
  for (const auto& page : report.Pages) {
    auto& values = trend.Pages[page.URL];
    values.assign(points, report::CategoryValues{});
    if (page.Lighthouse.Audited) {
      const auto s = audit::ShownScores(page.Lighthouse);
      values.back() = {s.Performance, s.SEO, s.Accessibility, s.BestPractices};
    }
  }
  if (ids.empty() || trend.Pages.empty()) return trend;

  std::map<int64_t, size_t> column;
  std::string in;
  std::vector<SqlValue> params;
  for (size_t i = 0; i < ids.size(); ++i) {
    column[ids[i]] = i;
    in += i == 0 ? "?" : ", ?";
    params.push_back(ids[i]);
  }
  // Rows of a one-device run name its device, as every run's rows name theirs; the trend is
  // the first device's, as its averages are.
  params.push_back(std::string(config::DeviceName(config::DevicesOf(cfg).front())));
  auto values = db_->Query(
      "SELECT l.run_id, p.url, l.performance, l.seo, l.accessibility, l.best_practices FROM "
      "lighthouse l JOIN pages p ON p.run_id = l.run_id AND p.position = l.position WHERE "
      "l.run_id IN (" +
          in + ") AND l.device = ? AND l.run_index = 0",
      params);
  if (!values) return std::unexpected(values.error());
  for (const auto& row : *values) {
    auto page = trend.Pages.find(TextOf(row[1]));
    if (page == trend.Pages.end()) continue;
    page->second[column.at(IntOf(row[0]))] = ValuesAt(row, 2);
  }
  return trend;
}

Result<std::vector<StoredRun>> Store::EarlierRuns(const std::string& domain,
                                                  const std::string& beforeIso,
                                                  const std::string& exceptFolder, size_t limit) {
  const int64_t before = EpochOf(beforeIso).value_or(Now());
  auto rows = db_->Query("SELECT id, folder, audit_date FROM runs WHERE site = ? AND " +
                             std::string(kWhole) +
                             " AND interrupted = 0 AND folder <> ? AND epoch < ? ORDER BY epoch "
                             "DESC, id DESC LIMIT ?",
                         {domain, exceptFolder, before, LimitOf(limit)});
  if (!rows) return std::unexpected(rows.error());
  std::vector<StoredRun> out;
  out.reserve(rows->size());
  for (const auto& row : *rows) out.push_back({IntOf(row[0]), TextOf(row[1]), TextOf(row[2])});
  return out;
}

Result<std::string> Store::ResultsOf(int64_t id) {
  auto rows = db_->Query("SELECT results FROM runs WHERE id = ?", {id});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return Fail("history store " + shown_ + ": no run " + std::to_string(id));
  return platform::Inflate(BytesOf(rows->front()[0]));
}

Result<std::vector<RunSummary>> Store::Runs(const std::string& site, size_t last) {
  std::vector<std::string> sites;
  if (!site.empty()) {
    sites.push_back(site);
  } else {
    auto names = db_->Query("SELECT DISTINCT site FROM runs WHERE " + std::string(kWhole) +
                            " ORDER BY site");
    if (!names) return std::unexpected(names.error());
    for (const auto& row : *names) sites.push_back(TextOf(row[0]));
    std::sort(sites.begin(), sites.end());  // the same order whatever the database's collation
  }
  // One more than asked: the change of the oldest shown is against the run before it.
  const int64_t limit = LimitOf(last) == LimitOf(0) ? LimitOf(0) : LimitOf(last) + 1;
  std::vector<RunSummary> out;
  for (const auto& name : sites) {
    auto rows = db_->Query(
        "SELECT id, site, folder, audit_date, kind, interrupted, shard_index, shard_count, "
        "preset, categories, runs, label, commit_id, branch, lighthouse_version, "
        "avg_performance, avg_seo, avg_accessibility, avg_best_practices, pages_planned, "
        "pages_audited, budget FROM runs WHERE site = ? AND " +
            std::string(kWhole) + " ORDER BY epoch DESC, id DESC LIMIT ?",
        {name, limit});
    if (!rows) return std::unexpected(rows.error());
    for (const auto& r : *rows) {
      RunSummary s;
      s.Id = IntOf(r[0]);
      s.Site = TextOf(r[1]);
      s.Folder = TextOf(r[2]);
      s.Date = TextOf(r[3]);
      s.Kind = KindFromName(TextOf(r[4]));
      s.Interrupted = IntOf(r[5]) != 0;
      s.ShardIndex = IntOf(r[6], 1);
      s.ShardCount = IntOf(r[7], 1);
      s.Preset = TextOf(r[8]);
      s.Categories = TextOf(r[9]);
      s.Runs = IntOf(r[10], 1);
      s.Label = TextOf(r[11]);
      s.Commit = TextOf(r[12]);
      s.Branch = TextOf(r[13]);
      s.LighthouseVersion = TextOf(r[14]);
      s.Averages = ValuesAt(r, 15);
      s.PagesPlanned = IntOf(r[19]);
      s.PagesAudited = IntOf(r[20]);
      s.Budget = TextOf(r[21]);
      out.push_back(std::move(s));
    }
  }
  return out;
}

}  // namespace kwa::history
