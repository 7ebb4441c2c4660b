#include <sqlite3.h>

#include <map>

#include "platform/database_backends.h"

namespace kwa::platform {
namespace {

/// The file's connection. Statements are prepared once per text and kept: a run writes the same
/// few inserts for every page.
class SQLiteDatabase final : public Database {
 public:
  SQLiteDatabase(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  ~SQLiteDatabase() override {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
  }
  SQLiteDatabase(const SQLiteDatabase&) = delete;
  SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

  SqlDialect Dialect() const override { return SqlDialect::SQLite; }

  Status Exec(std::string_view sql, const std::vector<SqlValue>& params) override {
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = bind(*stmt, params); !bound) return bound;
    return stepToEnd(*stmt);
  }

  Status ExecMany(std::string_view sql, const std::vector<std::vector<SqlValue>>& rows) override {
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    for (const auto& row : rows) {
      if (auto bound = bind(*stmt, row); !bound) return bound;
      if (auto done = stepToEnd(*stmt); !done) return done;
    }
    return {};
  }

  Result<std::vector<SqlRow>> Query(std::string_view sql,
                                    const std::vector<SqlValue>& params) override {
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = bind(*stmt, params); !bound) return std::unexpected(bound.error());
    std::vector<SqlRow> rows;
    const int columns = sqlite3_column_count(*stmt);
    int rc;
    while ((rc = sqlite3_step(*stmt)) == SQLITE_ROW) {
      SqlRow row;
      row.reserve(static_cast<size_t>(columns));
      for (int c = 0; c < columns; ++c) row.push_back(column(*stmt, c));
      rows.push_back(std::move(row));
    }
    sqlite3_reset(*stmt);
    if (rc != SQLITE_DONE) return failure();
    return rows;
  }

  Status ExecScript(std::string_view sql) override {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return {};
    std::string why = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return Fail("SQLite " + path_ + ": " + why);
  }

  Status Begin() override { return Exec("BEGIN IMMEDIATE", {}); }
  Status Commit() override { return Exec("COMMIT", {}); }
  void Rollback() override {
    if (sqlite3_get_autocommit(db_) == 0) (void)ExecScript("ROLLBACK");
  }

 private:
  std::unexpected<Error> failure() const {
    return Fail("SQLite " + path_ + ": " + sqlite3_errmsg(db_));
  }

  Result<sqlite3_stmt*> prepare(std::string_view sql) {
    std::string text(sql);
    if (auto it = statements_.find(text); it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &stmt, nullptr) !=
        SQLITE_OK) {
      return failure();
    }
    statements_.emplace(std::move(text), stmt);
    return stmt;
  }

  Status bind(sqlite3_stmt* stmt, const std::vector<SqlValue>& params) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt)) {
      return Fail("SQLite " + path_ + ": the statement takes " +
                  std::to_string(sqlite3_bind_parameter_count(stmt)) + " parameter(s), given " +
                  std::to_string(params.size()));
    }
    for (size_t i = 0; i < params.size(); ++i) {
      const int at = static_cast<int>(i) + 1;
      const SqlValue& v = params[i];
      int rc = SQLITE_OK;
      if (const auto* n = std::get_if<int64_t>(&v)) {
        rc = sqlite3_bind_int64(stmt, at, *n);
      } else if (const auto* d = std::get_if<double>(&v)) {
        rc = sqlite3_bind_double(stmt, at, *d);
      } else if (const auto* s = std::get_if<std::string>(&v)) {
        rc = sqlite3_bind_text64(stmt, at, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      } else if (const auto* b = std::get_if<Blob>(&v)) {
        rc = sqlite3_bind_blob64(stmt, at, b->Bytes.data(), b->Bytes.size(), SQLITE_TRANSIENT);
      } else {
        rc = sqlite3_bind_null(stmt, at);
      }
      if (rc != SQLITE_OK) return failure();
    }
    return {};
  }

  Status stepToEnd(sqlite3_stmt* stmt) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) return failure();
    return {};
  }

  static SqlValue column(sqlite3_stmt* stmt, int c) {
    switch (sqlite3_column_type(stmt, c)) {
      case SQLITE_INTEGER:
        return static_cast<int64_t>(sqlite3_column_int64(stmt, c));
      case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, c);
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
      }
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, c));
        const auto size = static_cast<size_t>(sqlite3_column_bytes(stmt, c));
        return Blob{bytes == nullptr ? std::string() : std::string(bytes, size)};
      }
      default:
        return std::monostate{};
    }
  }

  sqlite3* db_;
  std::string path_;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

}  // namespace

Result<std::unique_ptr<Database>> OpenSQLite(const std::string& path, const OpenOptions& options) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return Fail("SQLite " + path + ": " + why);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, static_cast<int>(options.BusyTimeout.count()));
  auto conn = std::make_unique<SQLiteDatabase>(db, path);
  // A file we may only read is still read (the history command lists it); writing fails at
  // the write, with SQLite's reason. Reading the schema's version reads the file, so a file
  // that is not a database fails here either way.
  if (sqlite3_db_readonly(db, "main") == 1) {
    auto version = conn->Query("PRAGMA schema_version", {});
    if (!version) return std::unexpected(version.error());
    return std::unique_ptr<Database>(std::move(conn));
  }
  // The write-ahead log lets readers go on while one writer writes, and several processes on
  // one machine (shards side by side) take turns through the busy timeout.
  auto mode = conn->Query("PRAGMA journal_mode=WAL", {});
  if (!mode) return std::unexpected(mode.error());
  if (auto sync = conn->ExecScript("PRAGMA synchronous=NORMAL"); !sync) {
    return std::unexpected(sync.error());
  }
  return std::unique_ptr<Database>(std::move(conn));
}

}  // namespace kwa::platform
