#pragma once
/// The visible text of a page, found by plain scanning. Each function gives exactly what the
/// corresponding pattern of patterns.h gives with a replacement by one space, at a fraction
/// of the cost on pages with hundreds of thousands of tags; html_text_test.cpp holds them to
/// that.

#include <string>
#include <string_view>

namespace kwa::discovery {

/// Replaces each "<name" ... "</name>" (ASCII case ignored, the shortest span from the
/// leftmost start) by one space: reScript for "script", reStyle for "style".
std::string RemoveElements(std::string_view text, std::string_view name);

/// CountWords of `text` with every match of reTags ("<", at least one byte that is not
/// ">", then ">") replaced by one space.
size_t CountWordsOutsideTags(std::string_view text);

}  // namespace kwa::discovery
