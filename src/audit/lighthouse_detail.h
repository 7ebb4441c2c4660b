#pragma once
/// The report reader of the Lighthouse runner, reachable without running Lighthouse: the unit
/// tests and the fuzz targets feed it report texts of every shape.

#include <string>

#include "audit/types.h"
#include "config/session.h"

namespace kwa::audit::detail {

/// Fills the scores, timings, opportunities and failing checks of `res` from the text of a
/// Lighthouse JSON report. False, with `res` untouched, when the text is not a JSON object.
bool ReadLighthouseReport(const std::string& text, AuditResult& res);

}  // namespace kwa::audit::detail
