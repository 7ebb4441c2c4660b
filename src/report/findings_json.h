#pragma once
/// The `findings` member of results.json: every group of the run with its members, the pages
/// the groups are counted against, whether the statuses were measured against a baseline, and
/// the baseline's groups not seen now. The baseline reader (compare/baseline) reads it back, so
/// the names here are part of the results.json contract.

#include <string>

#include "findings/findings.h"
#include "platform/json_writer.h"

namespace kwa::report {

/// Writes {"pagesAudited", "statusMeasured", "groups": [...], "gone": [...]} as the next value
/// of `w`. A group: "fingerprint", "key", "title", "category", "severity", "status", "tools",
/// "devices" (those Lighthouse saw it on, in the run's order; empty when Lighthouse did not
/// report it), "pages" (addresses), "items" [{"target", "pages"}], "savings" {"ms", "bytes"}
/// (null where no member gave one), "rank", "waiver" (null, or {"entry", "reason", "expires",
/// "expired"}) and "members" [{"tool", "rule", "device" (Lighthouse's members only), "page"
/// (the address), "items", "savings"}]. A gone group has the group's names, tools, devices
/// (as the baseline gave them; empty when it gave none) and pages and its "status" ("fixed"
/// or "unknown").
/// Written straight into the document without a tree: a big site has hundreds of thousands of
/// members.
void WriteFindings(platform::JsonWriter& w, const findings::Findings& found);

/// The same member as text to insert at `depth` levels of a document indented by two spaces:
/// its members one per line and each group, and each gone group, on a line of its own (to grep
/// or diff group by group), whatever the depth.
std::string FindingsText(const findings::Findings& found, int depth);

}  // namespace kwa::report
