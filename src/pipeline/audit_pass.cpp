#include "pipeline/audit_pass.h"

#include "audit/accessibility.h"
#include "audit/lighthouse.h"
#include "audit/observatory.h"
#include "audit/siteone.h"
#include "audit/sitespeed.h"
#include "audit/zap.h"
#include "pipeline/background.h"
#include "pipeline/login.h"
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
                       const std::string& skipTools, std::chrono::milliseconds pagePause) {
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
  if (siteoneBlocked.empty() && !cfg.Session.empty()) {
    // Its command line takes Basic credentials only: no header, no cookie.
    console::Warn("SiteOne Crawler cannot send the session: it crawls the site without login.");
  }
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

  // Checked at start; a pattern that could not be read here falls back to the default rule.
  auto detector = LoginDetector::Create(cfg.LoginURL);
  if (!detector) detector = LoginDetector::Create("");

  audit::StemSet stems;
  const size_t n = pages.urls.size();
  for (size_t i = 0; i < n; ++i) {
    const std::string& url = pages.urls[i];
    console::Line("  [" + std::to_string(i + 1) + "/" + std::to_string(n) + "] \033[1m" + url +
                  "\033[0m");
    if (cfg.InfoMode) console::Debug("Running Lighthouse for: " + url);
    audit::AuditResult res = audit::RunLighthouse(url, cfg, stems);
    // An interrupt anywhere in a page drops the page: the reports hold finished pages only.
    if (platform::Interrupted()) break;

    if (auto m = pages.metrics.find(url); m != pages.metrics.end()) {
      res.StatusCode = m->second.StatusCode;
      res.Indexability = m->second.Indexability;
      res.WordCount = m->second.WordCount;
      res.TitleLength = m->second.TitleLength;
      // Lighthouse's own final address when it has one: it is where the audit really ran.
      if (res.FinalURL.empty()) res.FinalURL = m->second.FinalURL;
    } else {
      res.StatusCode = res.Indexability = res.WordCount = res.TitleLength = audit::kNA;
    }
    res.RedirectedToLogin = detector->RedirectedToLogin(url, res.FinalURL);
    if (res.RedirectedToLogin) {
      // Said at once: a session that expires during a long run shows on the first page.
      console::Warn("Redirected to login: " + url + " ended at " + res.FinalURL +
                    "; its results are the login page's (session missing or expired?)");
    }

    // A tool left out keeps its Skipped state, which every report shows as "skipped".
    if (runs("axe")) {
      auto axe = audit::RunAxe(url, cfg);
      res.AxeRun = std::move(axe.Run);
      res.AxeViolations = std::move(axe.Found);
    } else {
      res.AxeRun = audit::ToolRun::Skipped("--skip");
    }
    if (platform::Interrupted()) break;
    if (runs("pa11y")) {
      auto pa11y = audit::RunPa11y(url, cfg);
      res.Pa11yRun = std::move(pa11y.Run);
      res.Pa11yIssues = std::move(pa11y.Found.Issues);
      res.Pa11yErrors = pa11y.Found.Errors;
    } else {
      res.Pa11yRun = audit::ToolRun::Skipped("--skip");
    }
    if (platform::Interrupted()) break;
    if (runs("sitespeed")) {
      auto sitespeed = audit::RunSitespeed(url, cfg);
      res.SitespeedRun = std::move(sitespeed.Run);
      res.Sitespeed = std::move(sitespeed.Found);
    } else {
      res.SitespeedRun = audit::ToolRun::Skipped("--skip");
    }
    if (platform::Interrupted()) break;

    res.ObservatoryGrade = site.Observatory.Grade;
    res.ObservatoryScore = site.Observatory.Score;
    pass.results.push_back(std::move(res));

    if (i + 1 < n && platform::WaitForInterrupt(pagePause)) break;
  }

  // No report may be written before both background scans have stored their results; after
  // an interrupt they end soon, their tools stopped.
  tasks.Wait();
  return pass;
}

}  // namespace kwa::pipeline
