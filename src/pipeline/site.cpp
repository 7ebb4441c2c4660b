#include "pipeline/site.h"

#include <unistd.h>
#include <uriparser/Uri.h>

#include <ctime>
#include <filesystem>

#include "budget/check.h"
#include "discovery/fetch.h"
#include "pipeline/audit_pass.h"
#include "pipeline/discovery_chain.h"
#include "pipeline/pages_list.h"
#include "pipeline/rollup.h"
#include "platform/console.h"
#include "platform/interrupt.h"

namespace kwa::pipeline {
namespace {

std::string Range(const UriTextRangeA& r) {
  if (r.first == nullptr || r.afterLast == nullptr) return "";
  return std::string(r.first, r.afterLast);
}

std::string LocalTime(const std::tm& tm, const char* format) {
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

}  // namespace

std::string ISODate(const std::tm& local) {
  std::string text = LocalTime(local, "%Y-%m-%dT%H:%M:%S%z");  // offset as +hhmm
  if (text.size() >= 5) text.insert(text.size() - 2, ":");     // ISO 8601 extended: +hh:mm
  return text;
}

namespace {

/// One console line on the budget's outcome; true when an error-level limit failed.
bool ReportBudget(const budget::Outcome& outcome) {
  const int64_t errors = outcome.Errors(), warnings = outcome.Warnings();
  const std::string counts = std::to_string(errors) + " error(s), " + std::to_string(warnings) +
                             " warning(s) in " + std::to_string(outcome.Assertions.size()) +
                             " assertion(s) — see summary.md and junit.xml";
  if (errors > 0) {
    console::Err("Budget failed: " + counts);
  } else if (warnings > 0) {
    console::Warn("Budget passed with warnings: " + counts);
  } else {
    console::Ok("Budget passed: all " + std::to_string(outcome.Assertions.size()) +
                " assertion(s) held");
  }
  return errors > 0;
}

std::string WorkingDirectory() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

}  // namespace

Result<SiteAddress> ParseSiteAddress(const std::string& address) {
  SiteAddress site;
  site.baseURL = address;
  while (!site.baseURL.empty() && site.baseURL.back() == '/') site.baseURL.pop_back();

  UriUriA uri;
  const char* error_pos = nullptr;
  const char* first = site.baseURL.c_str();
  bool parsed =
      uriParseSingleUriExA(&uri, first, first + site.baseURL.size(), &error_pos) == URI_SUCCESS;
  std::string host;
  if (parsed) {
    host = Range(uri.hostText);
    if (uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr) {
      host = "[" + host + "]";
    }
    std::string port = Range(uri.portText);
    if (!host.empty() && !port.empty()) host += ":" + port;
    uriFreeUriMembersA(&uri);
  }
  if (host.empty()) {
    return Fail("invalid URL. Provide a valid URL like https://example.com");
  }
  site.domain = host.starts_with("www.") ? host.substr(4) : host;
  return site;
}

Result<SiteEnd> processSite(const std::string& address, RunFlags& flags) {
  auto site = ParseSiteAddress(address);
  if (!site) return std::unexpected(site.error());

  config::Config cfg;
  cfg.BaseURL = site->baseURL;
  cfg.Domain = site->domain;
  cfg.MaxURLs = flags.maxURLs;
  cfg.Categories = flags.categories;
  // One reading of the clock for every form of the date, so they can never disagree.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  cfg.Timestamp = LocalTime(local, "%Y%m%d_%H%M%S");
  cfg.AuditDate = LocalTime(local, "%Y-%m-%d %H:%M");
  cfg.AuditDateISO = ISODate(local);
  cfg.ChromeBin = config::FindChrome();
  cfg.LHVersion = config::GetLighthouseVersion();
  cfg.InfoMode = flags.infoMode;
  cfg.ObservatoryURL = flags.observatoryURL;
  cfg.ZAPImage = flags.zapImage;
  cfg.SiteOneImage = flags.siteoneImage;
  cfg.LogoBase64 = config::LogoDataURI(flags.logoPath);
  cfg.Preset = flags.preset;
  cfg.Runs = flags.runs;
  cfg.Session = flags.session.ForSite(cfg.Domain);
  cfg.LoginURL = flags.loginURL;

  auto dir = config::SetupDirs(WorkingDirectory(), cfg.Domain, cfg.Timestamp);
  if (!dir) return Fail("could not create report dir: " + dir.error().message);
  cfg.ReportDir = *dir;

  console::Info("Site        : " + cfg.BaseURL);
  if (!cfg.Session.empty()) {
    // Names only: the values stay out of every line, -i included.
    console::Info("Session     : " + cfg.Session.Masked());
  }
  console::Info("Output      : " + cfg.ReportDir + "\n");
  // Every discovery request to the site's hosts carries the session from here on.
  discovery::UseSession(cfg.Session, cfg.Domain);

  DiscoveryOutcome pages = RunDiscoveryChain(cfg, flags.crawlerArg);
  if (platform::Interrupted()) {
    // The pages found so far are not the site's pages: nothing to audit or list. The report
    // folder made for this run goes again when nothing was written into it.
    console::Warn("Interrupted during discovery: no page was audited, no report written.");
    ::rmdir(cfg.ReportDir.c_str());
    return SiteEnd{};
  }
  if (flags.discoverOnly) {
    WritePagesList(cfg, pages);
    return SiteEnd{};
  }

  AuditPass pass = RunAuditPass(cfg, pages, flags.skipTools);
  report::SiteReport report;
  report.Cfg = cfg;
  report.PlannedPages = pages.urls.size();
  report.Pages = std::move(pass.results);
  report.Site = std::move(pass.siteData);
  report.Method = pages.method;
  // Set when the interrupt came before the reports: pages, or a background scan, were cut
  // short. One that comes while they are written leaves them whole.
  report.Interrupted = platform::Interrupted();
  if (report.Interrupted) {
    console::Info("Writing the reports for the " + std::to_string(report.Pages.size()) + " of " +
                  std::to_string(report.PlannedPages) + " pages finished before the interrupt...");
  }
  if (flags.budget) report.Budget = budget::Check(*flags.budget, report.Pages, report.Site);
  RollUp(report);
  if (!report.Budget) return SiteEnd{};
  return SiteEnd{ReportBudget(*report.Budget)};
}

}  // namespace kwa::pipeline
