#pragma once
/// report.pdf: the printed report page followed by every page's Lighthouse report.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"
#include "report/site_report.h"

namespace kwa::report {

Status GeneratePDF(const SiteReport& report);

/// Joins `inputs` into `output` with the first of pdfunite, pdftk and gs found on PATH.
Status mergePDFs(const std::vector<std::string>& inputs, const std::string& output);

}  // namespace kwa::report
