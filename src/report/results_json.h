#pragma once
/// results.json: one site's results for programs (CI jobs, comparisons, dashboards of
/// their own). Numbers are numbers and a missing measurement is null, never a display text.
/// `schemaVersion` names the contract (docs/results.schema.json): within a version a key is
/// never renamed nor given another meaning.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/error.h"
#include "report/site_report.h"

namespace kwa::report {

inline constexpr int kResultsSchemaVersion = 1;

/// The whole document as a JSON value.
nlohmann::json ResultsDocument(const SiteReport& report);

/// Writes results.json into the report folder, atomically.
Status GenerateResultsJSON(const SiteReport& report);

}  // namespace kwa::report
