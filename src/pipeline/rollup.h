#pragma once
/// The last phase of a site: the four averages and the three report writers.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "audit/types.h"
#include "report/pdf.h"
#include "report/site_report.h"

namespace kwa::pipeline {

/// The mean of the values from 0 to 100 (the others are no score), rounded half up in whole
/// numbers; -1 when none.
int64_t AverageScore(const std::vector<int64_t>& values);

/// The four category averages of the pages; a page that ended at the login page holds the
/// login page's scores and does not count.
report::Averages AveragePages(const std::vector<audit::AuditResult>& pages);
/// The same of the pages' runs on `device` of a run that measured `devices`; a page not
/// measured on it does not count.
report::Averages AveragePages(const std::vector<audit::AuditResult>& pages, config::Device device,
                              std::span<const config::Device> devices);
/// Avg and DeviceAvg of the report, for the devices of its settings.
void FillAverages(report::SiteReport& report);

/// Fills in the averages and runs the Markdown, HTML and PDF writers in that order, then
/// writes junit.xml when the site has a budget outcome. A writer's failure does not stop the
/// next one. The PDF writer takes the page reports `pagePDFs` printed already, and prints the
/// others itself.
/// Returns the results.json text written, "" when it could not be written.
std::string RollUp(report::SiteReport& report, report::PageReportPDFs* pagePDFs = nullptr);

}  // namespace kwa::pipeline
