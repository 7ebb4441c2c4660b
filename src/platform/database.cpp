#include "platform/database.h"

#include "platform/database_backends.h"

namespace kwa::platform {

Result<DatabaseAddress> ParseDatabaseAddress(std::string_view text) {
  if (text.empty()) return Fail("no database address given");
  DatabaseAddress address;
  if (text.starts_with("sqlite:")) {
    address.Dialect = SqlDialect::SQLite;
    address.Target = std::string(text.substr(7));
    // "sqlite://PATH" is read as the path after the slashes' pair, as other programs write it.
    if (address.Target.starts_with("//")) address.Target.erase(0, 2);
    if (address.Target.empty()) return Fail("\"" + std::string(text) + "\" names no file");
    address.Shown = std::string(text);
    return address;
  }
  if (text.starts_with("postgresql://") || text.starts_with("postgres://")) {
    address.Dialect = SqlDialect::PostgreSQL;
    address.Target = std::string(text);
    address.Shown = MaskPassword(text);
    return address;
  }
  const auto colon = text.find("://");
  if (colon != std::string_view::npos) {
    return Fail("\"" + MaskPassword(text) +
                "\" is not a database this program can use: sqlite:PATH or postgresql://…");
  }
  // Without a scheme ("postgresql:/u:secret@h/db", a slash short), a "user:secret@host" part is
  // still masked before the text is shown.
  std::string shown(text);
  if (const size_t at = shown.rfind('@'); at != std::string::npos) {
    const size_t userEnd = shown.find(':');
    if (userEnd < at) shown.replace(userEnd + 1, at - userEnd - 1, "***");
  }
  return Fail("\"" + shown + "\" is not a database address: write sqlite:PATH or postgresql://…");
}

std::string MaskPassword(std::string_view uri) {
  std::string out(uri);
  const auto scheme = out.find("://");
  if (scheme != std::string::npos) {
    const size_t start = scheme + 3;
    // The user part ends at the last '@' before the path; a password follows its first ':'.
    // Only a '/' ends the search: libpq reads a '?' or '#' before the '@' as part of the
    // password, and so must the mask.
    const size_t pathAt = out.find('/', start);
    const size_t at = out.rfind('@', pathAt == std::string::npos ? std::string::npos : pathAt);
    if (at != std::string::npos && at >= start) {
      const size_t colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // password=… among the query parameters (or in a key=value connection text).
  for (size_t pos = 0; (pos = out.find("password=", pos)) != std::string::npos;) {
    const bool keyStart =
        pos == 0 || out[pos - 1] == '?' || out[pos - 1] == '&' || out[pos - 1] == ' ';
    const size_t value = pos + 9;
    if (!keyStart) {
      pos = value;
      continue;
    }
    const size_t end = out.find_first_of("& ", value);
    out.replace(value, (end == std::string::npos ? out.size() : end) - value, "***");
    pos = value + 3;
  }
  return out;
}

Result<std::unique_ptr<Database>> OpenDatabase(const DatabaseAddress& address,
                                               const OpenOptions& options) {
  if (address.Dialect == SqlDialect::SQLite) return OpenSQLite(address.Target, options);
  return OpenPostgreSQL(address.Target, address.Shown, options);
}

}  // namespace kwa::platform
