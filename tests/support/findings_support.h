#pragma once
/// Groups of findings made by hand for the report writers' tests, as the grouping would hand
/// them over: pages of https://site.example/, ranked in the order given.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "findings/findings.h"

namespace kwa::testing {

/// The address of page `i` (0 first): "https://site.example/p<i>".
std::string GroupPage(size_t i);

/// A group on pages 0 .. pages-1 with one member per page and tool, the first page's
/// items counted on every page, and the savings given.
findings::Group MakeGroup(const std::string& title, size_t pages,
                          findings::Severity level = findings::Severity::Serious,
                          std::vector<findings::Tool> tools = {findings::Tool::Axe},
                          std::optional<double> savingsMs = std::nullopt,
                          std::optional<double> savingsBytes = std::nullopt,
                          std::vector<std::string> items = {});

/// `count` groups "Problem 1" .. "Problem <count>" (group i on count - i + 1 pages, at
/// least one), of `audited` pages audited, statuses measured.
findings::Findings MakeFindings(size_t count, int64_t audited);

}  // namespace kwa::testing
