#include "pipeline/audit_pass.h"

#include "audit/observatory.h"
#include "audit/siteone.h"
#include "audit/zap.h"
#include "pipeline/background.h"
#include "pipeline/page_audit.h"
#include "pipeline/skip.h"
#include "platform/console.h"
#include "platform/interrupt.h"

namespace kwa::pipeline {
namespace {

/// What the reports show for a background scan the user switched off.
constexpr const char* kSkipped = "skipped (--skip)";
/// What they show for one that an interrupt kept from starting.
constexpr const char* kNotStarted = "interrupted before it started";

}  // namespace

AuditPass RunAuditPass(const config::Config& cfg, const DiscoveryOutcome& pages,
                       const std::string& skipTools, std::chrono::milliseconds pagePause,
                       const PageDone& afterPage) {
  console::Line("\n\033[1m━━━ Auditing ━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\033[0m\n");

  AuditPass pass;
  const SkipSet skip = parseSkip(skipTools);
  auto runs = [&skip](const char* tool) { return skip.count(tool) == 0; };

  if (runs("observatory")) {
    console::Info("Running Mozilla Observatory...");
    pass.siteData.Observatory = audit::RunObservatory(cfg.Domain, cfg);
    console::Ok("Observatory grade: " + pass.siteData.Observatory.Grade + " (" +
                pass.siteData.Observatory.Score + ")");
  }

  // Each task writes only its own member of siteData; the main thread reads neither of them
  // before the wait below.
  BackgroundTasks tasks;
  audit::SiteAuditData& site = pass.siteData;
  if (platform::Interrupted()) {
    site.ZAP.Error = runs("zap") ? kNotStarted : kSkipped;
    site.SiteOne.Error = runs("siteone") ? kNotStarted : kSkipped;
    return pass;
  }
  // A scan this machine cannot run is not started either; its reason stands in the reports.
  const std::string zapBlocked = runs("zap") ? audit::ZAPUnavailable() : kSkipped;
  if (zapBlocked.empty()) {
    tasks.Start(
        [&cfg, &site] {
          console::Info("Starting OWASP ZAP baseline scan (background)...");
          site.ZAP = audit::RunZAP(cfg.BaseURL, cfg);
        },
        [&site](const std::string& what) {
          site.ZAP = {{}, what};
        });
  } else {
    // A skipped scan would otherwise read "no alerts found" in every report, as if the site
    // had passed a scan that never ran.
    site.ZAP.Error = zapBlocked;
  }
  const std::string siteoneBlocked = runs("siteone") ? audit::SiteOneUnavailable() : kSkipped;
  if (siteoneBlocked.empty()) {
    tasks.Start(
        [&cfg, &site] {
          console::Info("Starting SiteOne Crawler (background)...");
          site.SiteOne = audit::RunSiteOne(cfg.BaseURL, cfg);
        },
        [&site](const std::string& what) {
          site.SiteOne = {};
          site.SiteOne.Error = what;
        });
  } else {
    site.SiteOne.Error = siteoneBlocked;  // not "0 broken links" for a crawl that never ran
  }

  audit::StemSet stems;
  const size_t n = pages.urls.size();
  for (size_t i = 0; i < n; ++i) {
    const std::string& url = pages.urls[i];
    console::Line("  [" + std::to_string(i + 1) + "/" + std::to_string(n) + "] \033[1m" + url +
                  "\033[0m");
    std::optional<audit::AuditResult> res =
        AuditPage(url, cfg, pages, skip, stems, site.Observatory);
    // An interrupt anywhere in a page drops the page: the reports hold finished pages only.
    if (!res) break;
    pass.results.push_back(std::move(*res));

    // The pause is for the site; our own work on the finished page (printing its report) goes
    // into it, and the next page starts only once both are over. Nothing of ours runs while a
    // page is measured.
    const auto pauseEnd = std::chrono::steady_clock::now() + pagePause;
    if (afterPage) afterPage(pass.results.back());
    if (platform::Interrupted()) break;
    if (i + 1 < n &&
        platform::WaitForInterrupt(std::chrono::duration_cast<std::chrono::milliseconds>(
            pauseEnd - std::chrono::steady_clock::now()))) {
      break;
    }
  }

  // No report may be written before both background scans have stored their results; after
  // an interrupt they end soon, their tools stopped.
  tasks.Wait();
  return pass;
}

}  // namespace kwa::pipeline
