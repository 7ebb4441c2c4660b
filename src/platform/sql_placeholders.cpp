#include "platform/sql_placeholders.h"

#include <algorithm>

namespace kwa::platform {

namespace {

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

/// The length of a dollar quote's opening tag ("$$" or "$name$") at `at`, or 0 when the '$' there
/// starts none (a positional parameter "$1", or a '$' inside a name).
size_t dollarTag(std::string_view sql, size_t at) {
  if (at > 0 && isWordChar(sql[at - 1])) return 0;
  size_t i = at + 1;
  if (i < sql.size() && sql[i] >= '0' && sql[i] <= '9') return 0;
  while (i < sql.size() && isWordChar(sql[i]) && sql[i] != '$') ++i;
  if (i < sql.size() && sql[i] == '$') return i + 1 - at;
  return 0;
}

}  // namespace

NumberedStatement NumberPlaceholders(std::string_view sql) {
  NumberedStatement out;
  out.Text.reserve(sql.size() + 16);
  size_t i = 0;
  // Copies sql[i, end) as it is and moves past it.
  auto copyTo = [&](size_t end) {
    out.Text.append(sql.substr(i, end - i));
    i = end;
  };
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '?') {
      out.Text += '$' + std::to_string(++out.Count);
      ++i;
    } else if (c == '\'') {
      // E'…' strings take backslash escapes (E'it\'s'); in others a quote is doubled ('it''s'),
      // which reads as two strings side by side and needs nothing more here.
      const bool escapes =
          i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') && (i < 2 || !isWordChar(sql[i - 2]));
      size_t j = i + 1;
      while (j < sql.size() && sql[j] != '\'') j += (escapes && sql[j] == '\\') ? 2 : 1;
      copyTo(std::min(j + 1, sql.size()));
    } else if (c == '"') {
      const size_t end = sql.find('"', i + 1);
      copyTo(end == std::string_view::npos ? sql.size() : end + 1);
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const size_t end = sql.find('\n', i);
      copyTo(end == std::string_view::npos ? sql.size() : end + 1);
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      size_t depth = 1, j = i + 2;
      while (j < sql.size() && depth > 0) {
        if (sql.substr(j, 2) == "/*") {
          ++depth;
          j += 2;
        } else if (sql.substr(j, 2) == "*/") {
          --depth;
          j += 2;
        } else {
          ++j;
        }
      }
      copyTo(j);
    } else if (c == '$' && dollarTag(sql, i) > 0) {
      const std::string_view tag = sql.substr(i, dollarTag(sql, i));
      const size_t end = sql.find(tag, i + tag.size());
      copyTo(end == std::string_view::npos ? sql.size() : end + tag.size());
    } else {
      out.Text += c;
      ++i;
    }
  }
  return out;
}

}  // namespace kwa::platform
