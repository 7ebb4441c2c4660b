#include "discovery/html_text.h"

#include <cstring>

#include "discovery/text.h"

namespace kwa::discovery {
namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// `s` at `pos` starts with `lower` (lower-case ASCII), ignoring ASCII case.
bool startsAt(std::string_view s, size_t pos, std::string_view lower) {
  if (pos + lower.size() > s.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i) {
    if (Lower(s[pos + i]) != lower[i]) return false;
  }
  return true;
}

/// The first position at or after `from` where `lower` starts, ignoring case, or npos.
/// Both needles begin with "<", which memchr finds quickly.
size_t findNoCase(std::string_view s, size_t from, std::string_view lower) {
  while (from < s.size()) {
    const void* lt = std::memchr(s.data() + from, '<', s.size() - from);
    if (lt == nullptr) return std::string_view::npos;
    size_t pos = static_cast<size_t>(static_cast<const char*>(lt) - s.data());
    if (startsAt(s, pos, lower)) return pos;
    from = pos + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string RemoveElements(std::string_view text, std::string_view name) {
  const std::string open = "<" + std::string(name);
  const std::string close = "</" + std::string(name) + ">";
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    size_t start = findNoCase(text, pos, open);
    if (start == std::string_view::npos) break;
    size_t end = findNoCase(text, start + open.size(), close);
    // Without a closing tag no element starts here, nor anywhere after.
    if (end == std::string_view::npos) break;
    out.append(text.substr(pos, start - pos));
    out += ' ';
    pos = end + close.size();
  }
  out.append(text.substr(pos));
  return out;
}

size_t CountWordsOutsideTags(std::string_view text) {
  size_t words = 0;
  size_t pos = 0;  // start of the text not yet counted
  size_t from = 0;
  const size_t n = text.size();
  while (from < n) {
    const void* lt = std::memchr(text.data() + from, '<', n - from);
    if (lt == nullptr) break;
    size_t start = static_cast<size_t>(static_cast<const char*>(lt) - text.data());
    if (start + 1 >= n) break;
    if (text[start + 1] == '>') {  // "<>" is no tag
      from = start + 1;
      continue;
    }
    const void* gt = std::memchr(text.data() + start + 1, '>', n - start - 1);
    // Without a ">" after it no tag starts here, nor anywhere after.
    if (gt == nullptr) break;
    size_t end = static_cast<size_t>(static_cast<const char*>(gt) - text.data());
    words += CountWords(text.substr(pos, start - pos));
    pos = from = end + 1;
  }
  return words + CountWords(text.substr(pos));
}

}  // namespace kwa::discovery
