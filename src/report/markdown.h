#pragma once
/// summary.md: the plain-text report of one site.

#include <cstdint>
#include <string>
#include <vector>

#include "audit/types.h"
#include "config/config.h"
#include "platform/error.h"

namespace kwa::report {

Status GenerateMarkdown(config::Config cfg, const std::vector<audit::AuditResult>& results,
                        audit::SiteAuditData siteData, int64_t avgPerf, int64_t avgSEO,
                        int64_t avgAcc, int64_t avgBP, const std::string& method);

}  // namespace kwa::report
