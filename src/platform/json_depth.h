#pragma once
/// A bound on how deeply JSON read from outside may nest. Every reader of outside JSON (the
/// budget file, a journal, a baseline's results.json, the tools' reports, the browser's
/// debugging pipe) refuses a text nested deeper before parsing it: code that walks or writes
/// a value recurses once per level, and a file of 200,000 nested lists would overflow the
/// stack. No report we read comes near the bound (the deepest, Lighthouse's request chains,
/// nests a few dozen levels).

#include <cstddef>
#include <string>
#include <string_view>

namespace kwa::platform {

/// The deepest nesting of lists and objects accepted in outside JSON.
inline constexpr size_t kMaxJsonDepth = 512;

/// True when `text`, read as JSON, opens more than `limit` lists and objects inside one
/// another. Brackets inside strings do not count; the text need not be valid JSON. One pass,
/// no recursion, so any input is safe to check.
bool JsonNestsDeeperThan(std::string_view text, size_t limit = kMaxJsonDepth);

/// The message for such a text: "nested deeper than 512 levels".
std::string JsonTooDeepMessage();

}  // namespace kwa::platform
