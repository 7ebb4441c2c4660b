#pragma once
/// The history store's tables and how an older store is brought forward. The schema's version
/// is kept in the `meta` table; migration k takes a store of version k to k+1, each in its own
/// transaction, so a store is at one version or the next and never between.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/database.h"
#include "platform/error.h"

namespace kwa::history {

/// One step forward: what turns a store of version k (its index in the list) into k+1.
struct Migration {
  std::string_view What;  ///< for error messages: "create the tables"
  std::function<Status(platform::Database&)> Apply;
};

/// The steps this program knows, in order: their count is the version it writes.
std::span<const Migration> Migrations();

/// `sql` with the words that differ by dialect filled in: {id} (the runs' own key, given by
/// the database), {blob} (bytes), {without_rowid} (after a table keyed by its own columns).
std::string ForDialect(std::string_view sql, platform::SqlDialect dialect);

/// The store's version: 0 for a database without the `meta` table (a new one).
Result<int64_t> SchemaVersion(platform::Database& db);

/// Brings the store `shown` to version `steps.size()`: creates the `meta` table, runs each
/// missing step in its own transaction (a concurrent opener waits for it: the write lock in
/// SQLite, an advisory lock in PostgreSQL, then sees the new version), and refuses a store of
/// a later version than the steps reach. Nothing is written when the store is already current.
Status Migrate(platform::Database& db, std::span<const Migration> steps, std::string_view shown);

}  // namespace kwa::history
