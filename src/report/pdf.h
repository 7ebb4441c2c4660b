#pragma once
/// report.pdf: the printed report page followed by every page's Lighthouse report.

#include <cstdint>
#include <string>
#include <vector>

#include "audit/types.h"
#include "config/config.h"
#include "platform/error.h"

namespace kwa::report {

Status GeneratePDF(config::Config cfg, const std::vector<audit::AuditResult>& results,
                   audit::SiteAuditData siteData, int64_t avgPerf, int64_t avgSEO, int64_t avgAcc,
                   int64_t avgBP, const std::string& method);

/// Joins `inputs` into `output` with the first of pdfunite, pdftk and gs found on PATH.
Status mergePDFs(const std::vector<std::string>& inputs, const std::string& output);

}  // namespace kwa::report
