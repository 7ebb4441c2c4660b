#include "report/site_report.h"

namespace kwa::report {

std::string InterruptedText(const SiteReport& report) {
  if (!report.Interrupted) return "";
  return "Interrupted after " + std::to_string(report.Pages.size()) + " of " +
         std::to_string(report.PlannedPages) + " pages";
}

std::vector<std::string> PagesWithoutSession(const SiteReport& report) {
  std::vector<std::string> out;
  const config::Session& session = report.Cfg.Session;
  if (session.empty()) return out;
  for (const auto& page : report.Pages) {
    if (!session.OnSite(page.URL)) out.push_back(page.URL);
  }
  return out;
}

std::string WithoutSessionText(const SiteReport& report) {
  const auto pages = PagesWithoutSession(report);
  if (pages.empty()) return "";
  std::string hosts;
  for (const auto& h : report.Cfg.Session.Hosts()) hosts += (hosts.empty() ? "" : ", ") + h;
  return std::to_string(pages.size()) + " page(s) on other hosts than the site's (" + hosts +
         ") audited without the session";
}

}  // namespace kwa::report
