#include "platform/text.h"

#include <charconv>
#include <limits>

namespace kwa::platform {

namespace {
constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";
}  // namespace

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string LowerForWords(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\xC4' && i + 1 < s.size() && s[i + 1] == '\xB0') {
      out += 'i';
      ++i;
      continue;
    }
    out += AsciiLower(s[i]);
  }
  return out;
}

bool AsciiEqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  return Trim(s, kWhiteSpace);
}

std::string_view Trim(std::string_view s, std::string_view chars) {
  size_t b = s.find_first_not_of(chars);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(chars);
  return s.substr(b, e - b + 1);
}

std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = s.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

std::vector<std::string> SplitList(std::string_view s) {
  std::vector<std::string> out;
  for (std::string_view part : Split(s, ',')) {
    part = Trim(part);
    if (!part.empty()) out.emplace_back(part);
  }
  return out;
}

Result<int64_t> ParseWholeNumber(std::string_view text, int64_t min, int64_t max) {
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  bool whole = !text.empty() && ec == std::errc() && end == text.data() + text.size();
  bool bounded =
      min != std::numeric_limits<int64_t>::min() || max != std::numeric_limits<int64_t>::max();
  if (!whole || n < min || n > max) {
    if (!bounded) return Fail("not a whole number");
    return Fail("not a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  }
  return n;
}

std::optional<int64_t> PlainWholeNumber(std::string_view text) {
  auto n = ParseWholeNumber(text, std::numeric_limits<int64_t>::min(),
                            std::numeric_limits<int64_t>::max());
  return n ? std::optional<int64_t>(*n) : std::nullopt;
}

}  // namespace kwa::platform
