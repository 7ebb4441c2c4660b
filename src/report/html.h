#pragma once
/// index.html: the site's dashboard, opened from the report directory.

#include "platform/error.h"
#include "report/site_report.h"

namespace kwa::report {

Status GenerateHTML(const SiteReport& report);

}  // namespace kwa::report
