#pragma once
/// index.html: the site's dashboard, opened from the report directory.

#include <vector>

#include "audit/types.h"
#include "config/config.h"
#include "platform/error.h"

namespace kwa::report {

Status GenerateHTML(config::Config cfg, const std::vector<audit::AuditResult>& results,
                    audit::SiteAuditData siteData);

}  // namespace kwa::report
