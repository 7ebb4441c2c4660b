#pragma once
/// The "leftOut" member of results.json: how many URLs discovery found but left out, per
/// reason.

#include <nlohmann/json.hpp>

#include "discovery/left_out.h"

namespace kwa::report {

/// {"total": N, "reasons": {"excluded by --exclude": n, "not matched by --include": n,
/// "disallowed by robots.txt": n}}: every reason, counted or not, so readers need not test
/// for missing keys.
nlohmann::json LeftOutJson(const discovery::LeftOut& leftOut);

}  // namespace kwa::report
