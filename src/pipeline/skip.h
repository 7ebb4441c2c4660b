#pragma once
/// The set of tools the user switched off with --skip.

#include <set>
#include <string>
#include <string_view>

namespace kwa::pipeline {

using SkipSet = std::set<std::string>;

/// Splits at ",", lower-cases, trims white space and keeps the non-empty names. Names are not
/// checked against the known tools: an unknown name simply matches nothing.
SkipSet parseSkip(std::string_view text);

}  // namespace kwa::pipeline
