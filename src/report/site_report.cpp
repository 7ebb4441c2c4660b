#include "report/site_report.h"

namespace kwa::report {

std::string InterruptedText(const SiteReport& report) {
  if (!report.Interrupted) return "";
  return "Interrupted after " + std::to_string(report.Pages.size()) + " of " +
         std::to_string(report.PlannedPages) + " pages";
}

}  // namespace kwa::report
