#pragma once
/// Text helpers of page discovery that work on raw bytes: pages and exports are not always
/// valid UTF-8, and nothing here may fail or lose text because of that.

#include <string>
#include <string_view>

namespace kwa::discovery {

/// Strips leading and trailing Unicode white space. Invalid UTF-8 is never white space.
std::string_view TrimSpace(std::string_view s);

/// Counts the tokens of at least two bytes in `text`: a token is a maximal run of Unicode
/// letters and decimal digits; everything else, invalid UTF-8 included, separates tokens.
size_t CountWords(std::string_view text);

}  // namespace kwa::discovery
