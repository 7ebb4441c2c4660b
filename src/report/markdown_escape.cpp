#include "report/markdown_escape.h"

#include <algorithm>

namespace kwa::report::md {
namespace {

/// Appends `s` with every line break (CRLF, CR or LF) written as one space, and `escape`
/// deciding what goes in place of each other character.
template <class Escape>
void flatten(std::string& out, std::string_view s, Escape escape) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += ' ';
    } else if (c == '\n') {
      out += ' ';
    } else {
      escape(out, c);
    }
  }
}

}  // namespace

std::string Text(std::string_view s, Place place) {
  std::string out;
  out.reserve(s.size());
  flatten(out, s, [place](std::string& o, char c) {
    if (c == '\\' || c == '`' || c == '<' || (c == '|' && place == Place::Cell)) o += '\\';
    o += c;
  });
  return out;
}

std::string Code(std::string_view s, Place place) {
  std::string body;
  body.reserve(s.size());
  flatten(body, s, [place](std::string& o, char c) {
    if (c == '|' && place == Place::Cell) o += '\\';
    o += c;
  });
  size_t longest = 0, run = 0;
  for (char c : body) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const std::string fence(longest + 1, '`');
  const bool pad = !body.empty() && (body.front() == '`' || body.back() == '`');
  std::string out = fence;
  if (pad) out += ' ';
  out += body;
  if (pad) out += ' ';
  out += fence;
  return out;
}

}  // namespace kwa::report::md
