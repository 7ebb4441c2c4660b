#include "pipeline/findings_step.h"

#include "findings/grouping.h"
#include "findings/status.h"
#include "platform/console.h"

namespace kwa::pipeline {

std::string WaiverDate(const std::tm& local) {
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return buf;
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return WaiverDate(local);
}

void GatherFindings(report::SiteReport& report, const findings::Waivers* waivers,
                    std::string_view today) {
  report.Findings =
      findings::GroupFindings(report.Pages, report.Site, config::DevicesOf(report.Cfg));
  if (waivers != nullptr) {
    findings::ApplyWaivers(report.Findings, *waivers, today);
    for (const auto& warning : report.Findings.Warnings) console::Warn(warning);
  }
  const std::vector<findings::BaselineGroup>* before =
      report.Changes && report.Changes->BaselineFindings ? &*report.Changes->BaselineFindings
                                                         : nullptr;
  findings::DecideStatus(report.Findings, before, report.Pages, report.Site);
}

}  // namespace kwa::pipeline
