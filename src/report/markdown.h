#pragma once
/// summary.md: the plain-text report of one site.

#include "platform/error.h"
#include "report/site_report.h"

namespace kwa::report {

Status GenerateMarkdown(const SiteReport& report);

}  // namespace kwa::report
