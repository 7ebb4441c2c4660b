#pragma once
/// The set of tools the user switched off with --skip.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kwa::pipeline {

using SkipSet = std::set<std::string>;

/// The names --skip knows, in the order the help lists them.
inline constexpr const char* kSkipNames[] = {"observatory", "zap",   "sitespeed",
                                             "axe",         "pa11y", "siteone"};

/// Splits at ",", lower-cases, trims white space and keeps the non-empty names. Names are not
/// checked against the known tools: an unknown name simply matches nothing.
SkipSet ParseSkip(std::string_view text);

/// Every value of a repeated --skip, added up into one comma-separated list, so
/// `--skip zap --skip siteone` skips both.
std::string JoinSkipValues(const std::vector<std::string>& values);

/// The names of `skip` that name no tool, in order; each matches nothing.
std::vector<std::string> UnknownSkipNames(const SkipSet& skip);

/// The warning for names that name no tool ("" when every name is known): it names them and
/// lists the known ones, so a misspelt tool is not run without a word.
std::string UnknownSkipWarning(const SkipSet& skip);

}  // namespace kwa::pipeline
