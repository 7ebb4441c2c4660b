#pragma once
/// What the `history` command prints: per site its last runs, newest first, with the category
/// averages and their change against the run before, as text for people or JSON for machines
/// (docs/history.schema.json).

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

#include "history/store.h"

namespace kwa::history {

/// The version of the JSON's shape: within it no key is renamed or given another meaning.
inline constexpr int64_t kListingSchemaVersion = 1;

/// The change of each category against `before`, none where either has no value.
report::CategoryValues ChangeOf(const RunSummary& now, const RunSummary& before);

/// `runs` as Store::Runs gives them (per site, newest first, the `last` shown plus the run
/// before them when there is one; `last` 0 shows all). Per site a heading, then per run:
/// date, label (else commit, else folder), the averages with ▲N, ▼N or ±0, the pages
/// audited, the budget outcome, and what kind of run it was when not a plain one.
std::string ListingText(const std::vector<RunSummary>& runs, size_t last);

/// The same as JSON: {"schemaVersion", "store", "sites": [{"site", "runs": [{"id", "folder",
/// "date", "kind", "interrupted", "preset", "categories", "runs", "label", "commit", "branch",
/// "lighthouseVersion", "pagesPlanned", "pagesAudited", "budget", "averages", "change"}]}]}.
/// Empty texts are null; "change" is null for a run with none before it.
nlohmann::json ListingJson(const std::vector<RunSummary>& runs, size_t last,
                           const std::string& store);

}  // namespace kwa::history
