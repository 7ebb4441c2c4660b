#pragma once
/// A connection to an SQL database, SQLite (a file) or PostgreSQL (a server), behind one small
/// interface, so what is stored is written once for both. Statements mark their parameters
/// with '?' in order (the PostgreSQL connection numbers them); values travel as SqlValue, never
/// spliced into the text. Every call is an error value; nothing throws.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.h"

namespace kwa::platform {

/// Bytes stored as they are (a BLOB in SQLite, bytea in PostgreSQL), told apart from text.
struct Blob {
  std::string Bytes;
  bool operator==(const Blob&) const = default;
};

/// NULL, a whole number, a real number, a text or bytes.
using SqlValue = std::variant<std::monostate, int64_t, double, std::string, Blob>;
using SqlRow = std::vector<SqlValue>;

enum class SqlDialect { SQLite, PostgreSQL };

/// Where a database is, as the user wrote it: "sqlite:PATH", "postgresql://…" (or
/// "postgres://…", libpq's own connection address). `Shown` is the address to print: the
/// password of a PostgreSQL address is masked.
struct DatabaseAddress {
  SqlDialect Dialect = SqlDialect::SQLite;
  std::string Target;  ///< the SQLite file's path, or the whole PostgreSQL address
  std::string Shown;
};

/// Reads a database address; fails on an empty one, an unknown scheme ("mysql://…"), or
/// "sqlite:" without a path.
Result<DatabaseAddress> ParseDatabaseAddress(std::string_view text);

/// `uri` with the password of its user part ("postgresql://user:secret@host/db") and any
/// `password=` parameter replaced by "***"; other texts unchanged.
std::string MaskPassword(std::string_view uri);

struct OpenOptions {
  /// How long a statement waits for another writer's lock before it fails (SQLite).
  std::chrono::milliseconds BusyTimeout{10000};
  /// How long connecting to a server may take (PostgreSQL).
  std::chrono::seconds ConnectTimeout{10};
};

/// One open connection. Not shared between threads.
class Database {
 public:
  virtual ~Database() = default;
  virtual SqlDialect Dialect() const = 0;
  /// Runs one statement with its parameters.
  virtual Status Exec(std::string_view sql, const std::vector<SqlValue>& params = {}) = 0;
  /// Runs one statement once per row of parameters (prepared once).
  virtual Status ExecMany(std::string_view sql, const std::vector<std::vector<SqlValue>>& rows) = 0;
  /// Runs one statement and returns its rows. Columns come back typed: whole numbers as int64_t,
  /// real numbers as double, texts as std::string, bytes as Blob, NULL as std::monostate.
  virtual Result<std::vector<SqlRow>> Query(std::string_view sql,
                                            const std::vector<SqlValue>& params = {}) = 0;
  /// Runs several statements separated by ';' that take no parameters (a schema's creation).
  virtual Status ExecScript(std::string_view sql) = 0;
  /// Starts a transaction that will write. SQLite takes the write lock at once (waiting up to
  /// the busy timeout), so two writers never both read and then fail to upgrade.
  virtual Status Begin() = 0;
  virtual Status Commit() = 0;
  /// Ends the transaction without its changes; harmless when none is open.
  virtual void Rollback() = 0;
};

/// Opens (SQLite: creates when missing, with the write-ahead log and the busy timeout) the
/// database at `address`. Errors name the address as shown and the database's own reason.
Result<std::unique_ptr<Database>> OpenDatabase(const DatabaseAddress& address,
                                               const OpenOptions& options = {});

}  // namespace kwa::platform
