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

/// 2 added `findings`; 3 added the devices (`site.devices`, each page's `otherDevices`,
/// `deviceAverages`, the comparison's per device), the members of version 2 being the first
/// device's. A reader of an earlier version finds every member of theirs unchanged.
/// The user flows (`flows`, and the comparison's `flows`) are members added within version 3:
/// written only by a run given flows, so every other file is as before and a reader of version 3
/// that does not know them reads on.
inline constexpr int kResultsSchemaVersion = 3;

/// The whole document as the text written to the file. It is written straight from the
/// model, without a JSON tree in between: a site of ten thousand pages makes tens of megabytes.
std::string ResultsText(const SiteReport& report);

/// The same document read back as a JSON value (for tests and callers that want a tree).
nlohmann::json ResultsDocument(const SiteReport& report);

/// Writes results.json into the report folder, atomically; the text written, which the
/// history store keeps.
Result<std::string> GenerateResultsJSON(const SiteReport& report);

}  // namespace kwa::report
