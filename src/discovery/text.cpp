#include "discovery/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace kwa::discovery {
namespace {

struct Range {
  char32_t Lo, Hi;
};

/// Letters and decimal digits above U+007F; ASCII is decided without the table.
constexpr Range kWordRanges[] = {
#include "discovery/word_chars.inc"
};

bool isWordRune(char32_t r) {
  auto it = std::upper_bound(std::begin(kWordRanges), std::end(kWordRanges), r,
                             [](char32_t v, const Range& x) { return v < x.Lo; });
  return it != std::begin(kWordRanges) && r <= std::prev(it)->Hi;
}

constexpr char32_t kInvalid = 0xFFFD;

/// ASCII letters and digits.
constexpr auto kAsciiWord = [] {
  std::array<bool, 128> t{};
  for (int c = 0; c < 128; ++c) {
    t[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  return t;
}();

/// Decodes one rune at `s[i]` (i < size), as strictly as the standard demands: overlong
/// forms, surrogates and values above U+10FFFF are invalid and take one byte.
char32_t Decode(std::string_view s, size_t i, size_t* width) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  const uint8_t c = b(0);
  *width = 1;
  if (c < 0x80) return c;
  const size_t left = s.size() - i;
  auto cont = [&](size_t k) { return k < left && (b(k) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) {
    if (!cont(1)) return kInvalid;
    *width = 2;
    return (char32_t(c & 0x1F) << 6) | (b(1) & 0x3F);
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return kInvalid;
    char32_t r = (char32_t(c & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    if (r < 0x800 || (r >= 0xD800 && r <= 0xDFFF)) return kInvalid;
    *width = 3;
    return r;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return kInvalid;
    char32_t r = (char32_t(c & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) |
                 (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    if (r < 0x10000 || r > 0x10FFFF) return kInvalid;
    *width = 4;
    return r;
  }
  return kInvalid;
}

bool isSpaceRune(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

/// Start of the rune that ends just before `end` (end > 0): the lead byte of a valid
/// sequence, or the last byte when the tail is not a whole, valid rune.
size_t lastRuneStart(std::string_view s, size_t end) {
  size_t start = end - 1;
  for (size_t k = 0; k < 3 && start > 0 && (static_cast<uint8_t>(s[start]) & 0xC0) == 0x80; ++k) {
    --start;
  }
  size_t width = 0;
  Decode(s, start, &width);
  return start + width == end ? start : end - 1;
}

}  // namespace

std::string_view TrimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t w = 0;
    if (!isSpaceRune(Decode(s, begin, &w))) break;
    begin += w;
  }
  size_t end = s.size();
  while (end > begin) {
    size_t start = lastRuneStart(s, end);
    size_t w = 0;
    char32_t r = Decode(s, start, &w);
    if (start + w != end || !isSpaceRune(r)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

size_t CountWords(std::string_view text) {
  size_t words = 0;
  size_t token = 0;  // bytes of the token being read
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c < 0x80) {
      // Most text is ASCII: decide it without decoding.
      if (kAsciiWord[c]) {
        ++token;
      } else {
        words += token >= 2 ? 1 : 0;
        token = 0;
      }
      ++i;
      continue;
    }
    size_t w = 0;
    char32_t r = Decode(text, i, &w);
    if (r != kInvalid && isWordRune(r)) {
      token += w;
    } else {
      words += token >= 2 ? 1 : 0;
      token = 0;
    }
    i += w;
  }
  return words + (token >= 2 ? 1 : 0);
}

}  // namespace kwa::discovery
