#pragma once
/// The small text operations every layer needs, in one place so they behave the same
/// everywhere: ASCII case folding for the protocol texts we compare (schemes, hosts, header and
/// cookie names, keywords), splitting a list, trimming white space, and reading a whole number
/// a user gave.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace kwa::platform {

/// ASCII lower case; other bytes unchanged, so a byte of a multi-byte UTF-8 character is
/// never changed.
std::string AsciiLower(std::string_view s);

/// One byte in ASCII lower case, for a scanner that folds as it goes.
char AsciiLower(char c);

/// ASCII upper case; other bytes unchanged.
std::string AsciiUpper(std::string_view s);

/// Lower case for comparing a text with ASCII words ("indexable", "high"): ASCII letters are
/// folded, and U+0130 (capital I with dot), the one other character whose lower case is an
/// ASCII letter, becomes "i"; every other non-ASCII byte stays and so never matches.
std::string LowerForWords(std::string_view s);

/// Equal when ASCII case is ignored.
bool AsciiEqualFold(std::string_view a, std::string_view b);

/// `s` without the leading and trailing ASCII white space (" \t\n\r\v\f").
std::string_view Trim(std::string_view s);

/// `s` without the leading and trailing bytes found in `chars`, for formats that name their
/// own blanks (a robots.txt line knows only spaces and tabs).
std::string_view Trim(std::string_view s, std::string_view chars);

/// The parts of `s` between each `separator`, empty parts included: "a,,b" gives "a", "", "b"
/// and "" gives one empty part. The views point into `s`.
std::vector<std::string_view> Split(std::string_view s, char separator);

/// The trimmed, non-empty parts of a comma-separated list.
std::vector<std::string> SplitList(std::string_view s);

/// `text` read as a whole number (optional leading "-", digits, nothing else) from `min` to
/// `max`. The error says what was wrong in words a user reads after the flag or field that
/// held the text: "not a whole number", or "not a whole number from 1 to 10".
Result<int64_t> ParseWholeNumber(std::string_view text, int64_t min, int64_t max);

/// A whole number written in plain decimal as the whole text ("200", "-3"); none for "",
/// "N/A", "12a", "1,234", "+5" or a number out of range: another tool's text read as a number.
std::optional<int64_t> PlainWholeNumber(std::string_view text);

}  // namespace kwa::platform
