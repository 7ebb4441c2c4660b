#include "pipeline/audit_pass.h"

#include "audit/observatory.h"
#include "audit/siteone.h"
#include "audit/zap.h"
#include "discovery/login.h"
#include "pipeline/background.h"
#include "pipeline/page_audit.h"
#include "pipeline/progress.h"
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
                       journal::RunJournal* journal, const PageDone& afterPage) {
  console::Line("\n\033[1m━━━ Auditing ━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\033[0m\n");

  AuditPass pass;
  SkipSet skip = ParseSkip(skipTools);
  // Site checks whose results the journal holds are not run again; their results go in
  // below, before the first page copies the Observatory grade.
  const bool siteKnown = journal != nullptr && journal->KnownSite().has_value();
  if (siteKnown) skip.insert({"observatory", "zap", "siteone"});
  auto runs = [&skip](const char* tool) { return skip.count(tool) == 0; };

  if (runs("observatory")) {
    console::Info("Running Mozilla Observatory...");
    pass.SiteData.Observatory = audit::RunObservatory(cfg.Domain, cfg);
    const audit::ObservatoryResult& obs = pass.SiteData.Observatory;
    // A scan that failed has no grade to show: saying "[OK] N/A" would read as a success.
    if (obs.Error.empty()) {
      console::Ok("Observatory grade: " + obs.Grade + " (" + obs.Score + ")");
    } else {
      console::Warn("Observatory grade not measured: " + obs.Error);
    }
  }

  // Each task writes only its own member of siteData; the main thread reads neither of them
  // before the wait below.
  BackgroundTasks tasks;
  audit::SiteAuditData& site = pass.SiteData;
  if (platform::Interrupted()) {
    site.ZAP.Error = runs("zap") ? kNotStarted : kSkipped;
    site.SiteOne.Error = runs("siteone") ? kNotStarted : kSkipped;
    if (siteKnown) pass.SiteData = *journal->KnownSite();
    // The reports written now still hold every page a resumed run had finished.
    for (size_t i = 0; journal != nullptr && i < pages.URLs.size(); ++i) {
      if (auto done = journal->TakeFinished(i)) pass.Results.push_back(std::move(*done));
    }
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

  if (siteKnown) pass.SiteData = *journal->KnownSite();
  // Checked at start; a pattern that could not be read here falls back to the default rule.
  auto detector = discovery::LoginDetector::Create(cfg.LoginURL);
  if (!detector) detector = discovery::LoginDetector::Create("");

  audit::StemSet stems;
  const size_t n = pages.URLs.size();
  // One place per page, in page order: a finished page's record from the journal, or the
  // record audited below; an interrupt leaves the rest empty.
  std::vector<std::optional<audit::AuditResult>> records(n);
  for (size_t i = 0; journal != nullptr && i < n; ++i) {
    records[i] = journal->TakeFinished(i);
    if (!records[i]) continue;
    // A finished page keeps its report files (each device's named from its stem too): no page
    // audited now may take their names.
    std::string_view stem = records[i]->SafeName;
    if (stem.starts_with("error_")) stem.remove_prefix(6);
    stems.emplace(stem);
  }
  Progress progress(n, n - (journal != nullptr ? journal->FinishedCount() : 0),
                    Progress::Clock::now());
  for (size_t i = 0; i < n; ++i) {
    if (records[i]) continue;
    const std::string& url = pages.URLs[i];
    console::Line(progress.Line(i, url, Progress::Clock::now()));
    std::optional<audit::AuditResult> res =
        AuditPage(url, cfg, pages, skip, stems, site.Observatory, pagePause);
    // An interrupt anywhere in a page drops the page: the reports hold finished pages only.
    if (!res) break;
    // Lighthouse's own final address when it has one: it is where the audit really ran.
    if (auto m = pages.Metrics.find(url); m != pages.Metrics.end() && res->FinalURL.empty()) {
      res->FinalURL = m->second.FinalURL;
    }
    res->RedirectedToLogin = detector->RedirectedToLogin(url, res->FinalURL);
    if (res->RedirectedToLogin) {
      // Said at once: a session that expires during a long run shows on the first page.
      console::Warn("Redirected to login: " + url + " ended at " + res->FinalURL +
                    "; its results are the login page's (session missing or expired?)");
    }
    if (journal != nullptr) journal->RecordPage(i, *res);
    records[i] = std::move(*res);

    // The pause is for the site; our own work on the finished page (printing its report) goes
    // into it, and the next page starts only once both are over. Nothing of ours runs while a
    // page is measured.
    const auto pauseEnd = std::chrono::steady_clock::now() + pagePause;
    if (afterPage) afterPage(*records[i]);
    if (platform::Interrupted()) break;
    if (i + 1 < n &&
        platform::WaitForInterrupt(std::chrono::duration_cast<std::chrono::milliseconds>(
            pauseEnd - std::chrono::steady_clock::now()))) {
      break;
    }
    progress.PageDone(Progress::Clock::now());
  }
  for (auto& r : records) {
    if (r) pass.Results.push_back(std::move(*r));
  }

  // No report may be written before both background scans have stored their results; after
  // an interrupt they end soon, their tools stopped.
  tasks.Wait();
  if (!siteKnown && !platform::Interrupted()) {
    // A scan that gave nothing says why here, in the words the reports use, so that a run
    // watched on the console does not learn it only from the files.
    if (!site.ZAP.Error.empty() && site.ZAP.Error != kSkipped) {
      console::Warn("ZAP scan gave no result: " + site.ZAP.Error);
    }
    if (!site.SiteOne.Error.empty() && site.SiteOne.Error != kSkipped) {
      console::Warn("SiteOne Crawler gave no result: " + site.SiteOne.Error);
    }
  }
  if (journal != nullptr && !siteKnown && !platform::Interrupted()) {
    journal->RecordSite(pass.SiteData);
  }
  return pass;
}

}  // namespace kwa::pipeline
