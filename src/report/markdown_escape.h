#pragma once
/// Escaping for summary.md. Page addresses, titles and tool messages come from outside; a "|"
/// ends a table cell, a backtick opens or closes a code span and a line break ends a table
/// row or a list item. Each value is escaped for the place it stands in.

#include <string>
#include <string_view>

namespace kwa::report::md {

/// Where a value lands: inside a table row, or on a line of its own (heading, list item).
enum class Place { Cell, Line };

/// Plain text: backslash, backtick, "<" and, in a cell, "|" get a backslash; each line break
/// (CR, LF, CRLF) becomes one space.
std::string Text(std::string_view s, Place place);

/// A whole code span around `s`: fenced with one backtick more than the longest run inside,
/// padded with a space where `s` starts or ends with a backtick; line breaks become spaces and,
/// in a cell, "|" is written "\|" (tables split on it even inside code spans).
std::string Code(std::string_view s, Place place);

}  // namespace kwa::report::md
