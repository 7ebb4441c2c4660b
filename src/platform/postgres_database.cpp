#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/database_backends.h"
#include "platform/sql_placeholders.h"

namespace kwa::platform {

namespace {

/// Type OIDs from the server's catalogue (pg_type), fixed since its first releases.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

/// ExecMany sends this many rows before it waits for their results: the results of a batch wait
/// in the server's socket while the next is written, so a batch must stay small enough not to
/// fill it (a row's result is a few dozen bytes), yet large enough that a remote server costs
/// one round trip per batch rather than per row.
constexpr size_t kBatchRows = 256;

/// libpq's messages end in a newline and may span lines ("\n\tIs the server running…?"): one
/// console line is made of them.
std::string oneLine(std::string_view text) {
  std::string out;
  bool space = false;
  for (const char c : text) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

/// The passwords an address holds, as written and decoded: its user part's and any password=
/// parameter's.
std::vector<std::string> passwordsIn(std::string_view uri) {
  std::vector<std::string> found;
  auto add = [&](std::string_view raw) {
    if (raw.empty()) return;
    found.emplace_back(raw);
    found.push_back(percentDecoded(raw));
  };
  const size_t scheme = uri.find("://");
  if (scheme != std::string_view::npos) {
    const size_t start = scheme + 3;
    const size_t slash = uri.find('/', start);
    const size_t at = uri.substr(0, slash).rfind('@');
    if (at != std::string_view::npos && at >= start) {
      const size_t colon = uri.find(':', start);
      if (colon < at) add(uri.substr(colon + 1, at - colon - 1));
    }
  }
  for (size_t pos = 0; (pos = uri.find("password=", pos)) != std::string_view::npos;) {
    pos += 9;
    const size_t end = uri.find_first_of("&# ", pos);
    add(uri.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
  }
  return found;
}

/// libpq quotes the pieces of an address it cannot read ("invalid percent-encoded token: "…"",
/// "invalid integer value "…" for connection option "port""); a quoted piece that holds a
/// password is replaced whole, so a mistyped address never shows its secret.
std::string withoutPasswords(std::string message, std::string_view uri) {
  const auto passwords = passwordsIn(uri);
  if (passwords.empty()) return message;
  for (size_t open = 0; (open = message.find('"', open)) != std::string::npos;) {
    const size_t close = message.find('"', open + 1);
    if (close == std::string::npos) break;
    const std::string_view quoted = std::string_view(message).substr(open + 1, close - open - 1);
    const bool holds = std::any_of(passwords.begin(), passwords.end(), [&](const std::string& p) {
      return quoted.find(p) != std::string_view::npos;
    });
    if (holds) {
      message.replace(open + 1, close - open - 1, "***");
      open += 5;
    } else {
      open = close + 1;
    }
  }
  return message;
}

void ignoreNotice(void*, const char*) {}

/// A statement's parameters as libpq takes them: texts in the server's input syntax, bytes as
/// they are (binary format), NULL as a null pointer. Numbers carry their type, so "SELECT ?"
/// with a whole number comes back as one; a text's type is left to the server, which reads it
/// as whatever the statement needs there (a text, a timestamp, a JSON value).
class Params {
 public:
  /// `types` fixes every parameter's type (a prepared statement's); empty: each value's own.
  Status Set(const std::vector<SqlValue>& values, const std::vector<Oid>& types = {}) {
    const size_t n = values.size();
    texts_.assign(n, {});
    types_.assign(n, 0);
    pointers_.assign(n, nullptr);
    lengths_.assign(n, 0);
    formats_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
      const SqlValue& v = values[i];
      types_[i] = types.empty() ? TypeOf(v) : types[i];
      if (std::holds_alternative<std::monostate>(v)) continue;
      if (const auto* blob = std::get_if<Blob>(&v)) {
        if (types_[i] != kBytea)
          return Fail("parameter " + std::to_string(i + 1) + " mixes bytes with other values");
        pointers_[i] = blob->Bytes.data();
        lengths_[i] = static_cast<int>(blob->Bytes.size());
        formats_[i] = 1;
        continue;
      }
      if (types_[i] == kBytea)
        return Fail("parameter " + std::to_string(i + 1) + " mixes bytes with other values");
      texts_[i] = textOf(v);
      // libpq sends a text up to its first NUL; PostgreSQL's texts cannot hold one anyway.
      if (texts_[i].find('\0') != std::string::npos) {
        return Fail(NulText(i));
      }
      pointers_[i] = texts_[i].c_str();
    }
    return {};
  }

  static std::string NulText(size_t i) {
    return "parameter " + std::to_string(i + 1) +
           " is a text holding a NUL byte, which PostgreSQL cannot store";
  }

  static Oid TypeOf(const SqlValue& v) {
    if (std::holds_alternative<int64_t>(v)) return kInt8;
    if (std::holds_alternative<double>(v)) return kFloat8;
    if (std::holds_alternative<Blob>(v)) return kBytea;
    return 0;
  }

  int Count() const { return static_cast<int>(pointers_.size()); }
  const Oid* Types() const { return types_.data(); }
  const char* const* Values() const { return pointers_.data(); }
  const int* Lengths() const { return lengths_.data(); }
  const int* Formats() const { return formats_.data(); }

 private:
  /// Whole numbers in full; real numbers with the fewest digits that read back as the same
  /// double; the non-finite ones in the server's own spelling.
  static std::string textOf(const SqlValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    char buf[64];
    if (const auto* i = std::get_if<int64_t>(&v)) {
      return std::string(buf, std::to_chars(buf, buf + sizeof buf, *i).ptr);
    }
    const double d = std::get<double>(v);
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
  }

  std::vector<std::string> texts_;
  std::vector<Oid> types_;
  std::vector<const char*> pointers_;
  std::vector<int> lengths_;
  std::vector<int> formats_;
};

/// A result's value in text format, typed by its column's type.
Result<SqlValue> valueOf(const PGresult* res, int row, int col) {
  if (PQgetisnull(res, row, col)) return SqlValue{};
  const char* text = PQgetvalue(res, row, col);
  const size_t len = static_cast<size_t>(PQgetlength(res, row, col));
  switch (PQftype(res, col)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: {
      int64_t v = 0;
      const auto [end, ec] = std::from_chars(text, text + len, v);
      if (ec != std::errc{} || end != text + len) break;
      return SqlValue{v};
    }
    case kFloat4:
    case kFloat8:
    case kNumeric: {
      double v = 0;
      const auto [end, ec] = std::from_chars(text, text + len, v);
      // A numeric beyond a double's range reads as infinite; one too precise is rounded.
      if (ec == std::errc::result_out_of_range) {
        // Too small a magnitude reads as zero, too large as infinite.
        const std::string_view digits(text[0] == '-' ? text + 1 : text);
        const double size = digits.starts_with("0") ? 0.0 : std::numeric_limits<double>::infinity();
        return SqlValue{text[0] == '-' ? -size : size};
      }
      if (ec != std::errc{} || end != text + len) break;
      return SqlValue{v};
    }
    case kBool:
      return SqlValue{int64_t{text[0] == 't' ? 1 : 0}};
    case kBytea: {
      size_t n = 0;
      unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
      if (bytes == nullptr) return Fail("out of memory reading bytes");
      Blob blob{std::string(reinterpret_cast<const char*>(bytes), n)};
      PQfreemem(bytes);
      return SqlValue{std::move(blob)};
    }
    default:
      return SqlValue{std::string(text, len)};
  }
  return Fail("column \"" + std::string(PQfname(res, col)) + "\" holds \"" +
              std::string(text, len) + "\", not a number");
}

class PostgresDatabase final : public Database {
 public:
  PostgresDatabase(PGconn* conn, std::string shown) : conn_(conn), shown_(std::move(shown)) {}
  ~PostgresDatabase() override { PQfinish(conn_); }
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;

  SqlDialect Dialect() const override { return SqlDialect::PostgreSQL; }

  Status Exec(std::string_view sql, const std::vector<SqlValue>& params) override {
    auto res = execute(sql, params);
    if (!res) return std::unexpected(res.error());
    return {};
  }

  Status ExecMany(std::string_view sql, const std::vector<std::vector<SqlValue>>& rows) override {
    if (rows.empty()) return {};
    const NumberedStatement stmt = NumberPlaceholders(sql);
    // A prepared statement's parameter types are fixed for all rows: each column takes the
    // type of its values; whole and real numbers together are real numbers, anything else
    // mixed is left to the server.
    std::vector<Oid> types(stmt.Count, 0);
    std::vector<bool> seen(stmt.Count, false);
    for (const auto& row : rows) {
      if (row.size() != stmt.Count) return countMismatch(stmt.Count, row.size());
      for (size_t i = 0; i < row.size(); ++i) {
        if (std::holds_alternative<std::monostate>(row[i])) continue;
        // Checked before any row is sent, so such a row never leaves the others half written.
        if (const auto* text = std::get_if<std::string>(&row[i]);
            text != nullptr && text->find('\0') != std::string::npos) {
          return failure(Params::NulText(i));
        }
        const Oid t = Params::TypeOf(row[i]);
        if (!seen[i]) {
          types[i] = t;
          seen[i] = true;
        } else if (types[i] != t) {
          const bool numbers =
              (types[i] == kInt8 || types[i] == kFloat8) && (t == kInt8 || t == kFloat8);
          if (types[i] == kBytea || t == kBytea) {
            return failure("parameter " + std::to_string(i + 1) + " mixes bytes with other values");
          }
          types[i] = numbers ? kFloat8 : 0;
        }
      }
    }
    Unique prepared(
        PQprepare(conn_, "", stmt.Text.c_str(), static_cast<int>(types.size()), types.data()));
    if (auto ok = check(prepared.get()); !ok) return std::unexpected(ok.error());

    // Rows go in batches through libpq's pipeline: a batch is written whole, then its results
    // are read. Inside a transaction an error aborts it as a row-by-row loop would; outside
    // one, a batch is its own transaction and a failing row undoes its batch.
    if (PQenterPipelineMode(conn_) != 1) return failure(PQerrorMessage(conn_));
    Status status;
    Params params;
    for (size_t first = 0; first < rows.size() && status; first += kBatchRows) {
      const size_t last = std::min(rows.size(), first + kBatchRows);
      size_t sent = 0;
      for (size_t r = first; r < last; ++r) {
        if (auto set = params.Set(rows[r], types); !set) {
          status = failure(set.error().Message);
          break;
        }
        if (PQsendQueryPrepared(conn_, "", params.Count(), params.Values(), params.Lengths(),
                                params.Formats(), 0) != 1) {
          status = failure(PQerrorMessage(conn_));
          break;
        }
        ++sent;
      }
      if (PQpipelineSync(conn_) != 1) {
        if (status) status = failure(PQerrorMessage(conn_));
        break;
      }
      if (auto read = readBatch(sent); !read && status) status = read;
    }
    PQexitPipelineMode(conn_);
    return status;
  }

  Result<std::vector<SqlRow>> Query(std::string_view sql,
                                    const std::vector<SqlValue>& params) override {
    auto res = execute(sql, params);
    if (!res) return std::unexpected(res.error());
    const PGresult* r = res->get();
    const int rows = PQntuples(r), cols = PQnfields(r);
    std::vector<SqlRow> out;
    out.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      SqlRow row;
      row.reserve(static_cast<size_t>(cols));
      for (int c = 0; c < cols; ++c) {
        auto v = valueOf(r, i, c);
        if (!v) return failure(v.error().Message);
        row.push_back(std::move(*v));
      }
      out.push_back(std::move(row));
    }
    return out;
  }

  Status ExecScript(std::string_view sql) override {
    // The simple query protocol takes several statements in one text (and no parameters).
    const std::string text(sql);
    Unique res(PQexec(conn_, text.c_str()));
    if (auto ok = check(res.get()); !ok) return std::unexpected(ok.error());
    return {};
  }

  Status Begin() override { return Exec("BEGIN", {}); }

  Status Commit() override {
    auto res = execute("COMMIT", {});
    if (!res) return std::unexpected(res.error());
    // COMMIT of a transaction that an error aborted succeeds as a ROLLBACK: nothing was
    // written, which the caller must hear.
    if (std::strcmp(PQcmdStatus(res->get()), "ROLLBACK") == 0) {
      return failure("the transaction was rolled back after an earlier error");
    }
    return {};
  }

  void Rollback() override {
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    Unique res(PQexec(conn_, "ROLLBACK"));
  }

 private:
  struct Clear {
    void operator()(PGresult* r) const { PQclear(r); }
  };
  using Unique = std::unique_ptr<PGresult, Clear>;

  std::unexpected<Error> failure(std::string_view reason) const {
    return Fail("PostgreSQL at " + shown_ + ": " + oneLine(reason));
  }

  std::unexpected<Error> countMismatch(size_t wanted, size_t given) const {
    return failure("the statement takes " + std::to_string(wanted) + " parameters, " +
                   std::to_string(given) + " given");
  }

  /// The server's reason for a failed statement: its message, and its detail when it has one
  /// ("Key (id)=(1) already exists.").
  std::unexpected<Error> serverFailure(const PGresult* res) const {
    if (res == nullptr) return failure(PQerrorMessage(conn_));
    const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    if (primary == nullptr) return failure(PQresultErrorMessage(res));
    std::string reason = primary;
    if (const char* detail = PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL)) {
      reason += std::string(" (") + detail + ")";
    }
    return failure(reason);
  }

  Status check(const PGresult* res) const {
    const auto st = res == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(res);
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return {};
    return serverFailure(res);
  }

  Result<Unique> execute(std::string_view sql, const std::vector<SqlValue>& values) {
    const NumberedStatement stmt = NumberPlaceholders(sql);
    if (stmt.Count != values.size()) return countMismatch(stmt.Count, values.size());
    Params params;
    if (auto set = params.Set(values); !set) return failure(set.error().Message);
    Unique res(PQexecParams(conn_, stmt.Text.c_str(), params.Count(), params.Types(),
                            params.Values(), params.Lengths(), params.Formats(), 0));
    if (auto ok = check(res.get()); !ok) return std::unexpected(ok.error());
    return res;
  }

  /// Reads a pipeline batch's results up to its synchronisation point: the first failure is
  /// the batch's (the statements after it are skipped by the server).
  Status readBatch(size_t sent) {
    Status status;
    // Each statement ends its results with a null; the batch ends at PGRES_PIPELINE_SYNC. A
    // broken connection yields nulls only, hence the bound.
    for (size_t nulls = 0; nulls <= sent + 1;) {
      Unique res(PQgetResult(conn_));
      if (!res) {
        if (PQstatus(conn_) == CONNECTION_BAD) {
          if (status) status = failure(PQerrorMessage(conn_));
          return status;
        }
        ++nulls;
        continue;
      }
      const auto st = PQresultStatus(res.get());
      if (st == PGRES_PIPELINE_SYNC) return status;
      if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_PIPELINE_ABORTED) {
        continue;
      }
      if (status) status = serverFailure(res.get());
    }
    if (status) status = failure("the server did not finish a batch of statements");
    return status;
  }

  PGconn* conn_;
  std::string shown_;
};

}  // namespace

Result<std::unique_ptr<Database>> OpenPostgreSQL(const std::string& uri, const std::string& shown,
                                                 const OpenOptions& options) {
  // Ours come first: a later keyword wins, so the address's own connect_timeout or
  // client_encoding, when it gives one, overrides them. The password, when the address holds
  // none, comes from libpq's own PGPASSWORD, ~/.pgpass or service file.
  const std::string timeout = std::to_string(
      std::max<long long>(1, static_cast<long long>(options.ConnectTimeout.count())));
  const char* keywords[] = {"connect_timeout", "client_encoding", "dbname", nullptr};
  const char* values[] = {timeout.c_str(), "UTF8", uri.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keywords, values, 1);
  if (conn == nullptr) return Fail("PostgreSQL at " + shown + ": out of memory");
  if (PQstatus(conn) != CONNECTION_OK) {
    const std::string reason = withoutPasswords(oneLine(PQerrorMessage(conn)), uri);
    PQfinish(conn);
    return Fail("PostgreSQL at " + shown + ": " + reason);
  }
  PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
  return std::unique_ptr<Database>(std::make_unique<PostgresDatabase>(conn, shown));
}

}  // namespace kwa::platform
