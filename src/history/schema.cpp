#include "history/schema.h"

#include <string>

namespace kwa::history {
namespace {

using platform::SqlDialect;
using platform::SqlValue;

/// The key of the advisory lock that PostgreSQL openers take while migrating: any fixed number
/// the program's other locks do not use ("kwa-hist" in ASCII).
constexpr int64_t kMigrationLock = 0x6b77612d68697374;

/// Version 1: a row per report folder in `runs`, and per run its pages, their Lighthouse
/// values per device and run, the per-page tools' states, the site checks, the issues the
/// comparison reads and the finding groups. Every child row names its run, so a run goes with
/// one statement per table; the child tables' keys begin with run_id and serve as its index.
/// (A key is added to a table only where it is unique by construction.)
constexpr std::string_view kVersion1 = R"sql(
CREATE TABLE runs (
  id {id},
  site TEXT NOT NULL,
  base_url TEXT NOT NULL,
  folder TEXT NOT NULL,
  audit_date TEXT NOT NULL,
  epoch BIGINT NOT NULL,
  written_at BIGINT NOT NULL,
  kind TEXT NOT NULL,
  interrupted BIGINT NOT NULL,
  shard_index BIGINT NOT NULL,
  shard_count BIGINT NOT NULL,
  preset TEXT NOT NULL,
  categories TEXT NOT NULL,
  runs BIGINT NOT NULL,
  label TEXT NOT NULL,
  commit_id TEXT NOT NULL,
  branch TEXT NOT NULL,
  lighthouse_version TEXT NOT NULL,
  tool_versions TEXT NOT NULL,
  pages_planned BIGINT NOT NULL,
  pages_audited BIGINT NOT NULL,
  avg_performance BIGINT,
  avg_seo BIGINT,
  avg_accessibility BIGINT,
  avg_best_practices BIGINT,
  budget TEXT,
  selection TEXT,
  results {blob},
  UNIQUE (site, folder)
);
CREATE INDEX runs_by_site_preset_epoch ON runs (site, preset, epoch);
CREATE TABLE pages (
  run_id BIGINT NOT NULL,
  position BIGINT NOT NULL,
  url TEXT NOT NULL,
  final_url TEXT NOT NULL,
  login BIGINT NOT NULL,
  status_code BIGINT,
  indexable BIGINT,
  word_count BIGINT,
  title_length BIGINT,
  lighthouse_audited BIGINT NOT NULL,
  PRIMARY KEY (run_id, position)
) {without_rowid};
CREATE TABLE lighthouse (
  run_id BIGINT NOT NULL,
  position BIGINT NOT NULL,
  device TEXT NOT NULL,
  run_index BIGINT NOT NULL,
  performance BIGINT,
  seo BIGINT,
  accessibility BIGINT,
  best_practices BIGINT,
  lcp DOUBLE PRECISION,
  fcp DOUBLE PRECISION,
  tbt DOUBLE PRECISION,
  cls DOUBLE PRECISION,
  speed_index DOUBLE PRECISION,
  tti DOUBLE PRECISION,
  page_weight DOUBLE PRECISION,
  PRIMARY KEY (run_id, position, device, run_index)
) {without_rowid};
CREATE TABLE tools (
  run_id BIGINT NOT NULL,
  position BIGINT NOT NULL,
  tool TEXT NOT NULL,
  state TEXT NOT NULL,
  reason TEXT NOT NULL,
  found BIGINT,
  score BIGINT,
  PRIMARY KEY (run_id, position, tool)
) {without_rowid};
CREATE TABLE site_checks (
  run_id BIGINT NOT NULL,
  tool TEXT NOT NULL,
  state TEXT NOT NULL,
  reason TEXT NOT NULL,
  grade TEXT,
  score TEXT,
  found BIGINT,
  total BIGINT,
  PRIMARY KEY (run_id, tool)
) {without_rowid};
CREATE TABLE issues (
  run_id BIGINT NOT NULL,
  position BIGINT NOT NULL,
  item BIGINT NOT NULL,
  tool TEXT NOT NULL,
  rule TEXT NOT NULL,
  title TEXT NOT NULL,
  level TEXT NOT NULL,
  count BIGINT NOT NULL,
  PRIMARY KEY (run_id, position, item)
) {without_rowid};
CREATE TABLE findings (
  run_id BIGINT NOT NULL,
  position BIGINT NOT NULL,
  fingerprint TEXT NOT NULL,
  key TEXT NOT NULL,
  title TEXT NOT NULL,
  level TEXT NOT NULL,
  area TEXT NOT NULL,
  pages BIGINT NOT NULL,
  status TEXT NOT NULL,
  waived BIGINT NOT NULL,
  PRIMARY KEY (run_id, position)
) {without_rowid}
)sql";

/// Version 2: a row per measured step of each user flow on each device of a run, with its state
/// and what its mode measured (the others null). A flow is named by its position among the
/// site's flows, as a page is: two recordings may share a file name or a title.
constexpr std::string_view kVersion2 = R"sql(
CREATE TABLE flow_steps (
  run_id BIGINT NOT NULL,
  flow BIGINT NOT NULL,
  file TEXT NOT NULL,
  title TEXT NOT NULL,
  device TEXT NOT NULL,
  step BIGINT NOT NULL,
  mode TEXT NOT NULL,
  state TEXT NOT NULL,
  reason TEXT NOT NULL,
  performance BIGINT,
  seo BIGINT,
  accessibility BIGINT,
  best_practices BIGINT,
  inp DOUBLE PRECISION,
  cls DOUBLE PRECISION,
  tbt DOUBLE PRECISION,
  lcp DOUBLE PRECISION,
  PRIMARY KEY (run_id, flow, device, step)
) {without_rowid}
)sql";

const Migration kMigrations[] = {
    {"create the tables",
     [](platform::Database& db) { return db.ExecScript(ForDialect(kVersion1, db.Dialect())); }},
    {"add the flow steps",
     [](platform::Database& db) { return db.ExecScript(ForDialect(kVersion2, db.Dialect())); }},
};

std::unexpected<Error> Newer(std::string_view shown, int64_t found, size_t known) {
  return Fail("history store " + std::string(shown) + " has schema version " +
              std::to_string(found) + "; this program knows up to " + std::to_string(known) +
              " (written by a newer korvane-web-audit)");
}

Result<int64_t> StoredVersion(platform::Database& db) {
  auto rows = db.Query("SELECT value FROM meta WHERE name = ?", {std::string("schema")});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return 0;
  const auto* v = std::get_if<int64_t>(&rows->front().front());
  if (v == nullptr) return Fail("the store's schema version is not a number");
  return *v;
}

}  // namespace

std::span<const Migration> Migrations() {
  return kMigrations;
}

std::string ForDialect(std::string_view sql, SqlDialect dialect) {
  const bool pg = dialect == SqlDialect::PostgreSQL;
  std::string out(sql);
  const std::pair<std::string_view, std::string_view> words[] = {
      {"{id}", pg ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY"},
      {"{blob}", pg ? "BYTEA" : "BLOB"},
      // A table keyed by its own columns is stored once, in the key's order, not beside a
      // second index of the key.
      {"{without_rowid}", pg ? "" : "WITHOUT ROWID"},
  };
  for (const auto& [from, to] : words) {
    for (size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size())) {
      out.replace(at, from.size(), to);
    }
  }
  return out;
}

Result<int64_t> SchemaVersion(platform::Database& db) {
  // The catalogue is asked first: in PostgreSQL a failed statement would spoil the transaction
  // it is in.
  const char* exists =
      db.Dialect() == SqlDialect::PostgreSQL
          ? "SELECT count(*) FROM information_schema.tables WHERE table_name = 'meta' AND "
            "table_schema = current_schema()"
          : "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'meta'";
  auto rows = db.Query(exists);
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty() || rows->front().front() == SqlValue(int64_t{0})) return 0;
  return StoredVersion(db);
}

Status Migrate(platform::Database& db, std::span<const Migration> steps, std::string_view shown) {
  const auto target = static_cast<int64_t>(steps.size());
  // The usual case, a store already current, reads without taking any lock.
  auto current = SchemaVersion(db);
  if (!current) return std::unexpected(current.error());
  if (*current == target) return {};
  if (*current > target) return Newer(shown, *current, steps.size());

  for (;;) {
    if (auto begun = db.Begin(); !begun) return begun;
    auto fail = [&](const Error& e) {
      db.Rollback();
      return std::unexpected(e);
    };
    if (db.Dialect() == SqlDialect::PostgreSQL) {
      // Held to the transaction's end: a second opener waits here, then finds the new version.
      auto locked = db.Exec("SELECT pg_advisory_xact_lock(" + std::to_string(kMigrationLock) + ")");
      if (!locked) return fail(locked.error());
    }
    if (auto meta = db.Exec(
            "CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value BIGINT NOT NULL)");
        !meta) {
      return fail(meta.error());
    }
    auto version = StoredVersion(db);
    if (!version) return fail(version.error());
    if (*version > target) {
      db.Rollback();
      return Newer(shown, *version, steps.size());
    }
    if (*version == target) {
      db.Rollback();
      return {};
    }
    const Migration& step = steps[static_cast<size_t>(*version)];
    if (auto applied = step.Apply(db); !applied) {
      return fail(Error{"history store " + std::string(shown) + ": cannot migrate from version " +
                        std::to_string(*version) + " (" + std::string(step.What) +
                        "): " + applied.error().Message});
    }
    auto set = db.Exec("DELETE FROM meta WHERE name = ?", {std::string("schema")});
    if (set) {
      set = db.Exec("INSERT INTO meta (name, value) VALUES (?, ?)",
                    {std::string("schema"), *version + 1});
    }
    if (!set) return fail(set.error());
    if (auto done = db.Commit(); !done) return fail(done.error());
  }
}

}  // namespace kwa::history
