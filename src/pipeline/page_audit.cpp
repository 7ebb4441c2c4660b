#include "pipeline/page_audit.h"

#include <optional>
#include <thread>

#include "audit/accessibility.h"
#include "audit/sitespeed.h"
#include "platform/console.h"
#include "platform/interrupt.h"

namespace kwa::pipeline {

std::optional<audit::AuditResult> AuditPage(const std::string& url, const config::Config& siteCfg,
                                            const DiscoveryOutcome& pages, const SkipSet& skip,
                                            audit::StemSet& stems,
                                            const audit::ObservatoryResult& observatory,
                                            std::chrono::milliseconds pagePause) {
  // A page on another host than the site's (from a sitemap or a page list) gets nothing of
  // the session: every tool audits it as a visitor.
  std::optional<config::Config> withoutSession;
  if (!siteCfg.Session.empty() && !siteCfg.Session.OnSite(url)) {
    withoutSession = siteCfg;
    withoutSession->Session = config::Session();
  }
  const config::Config& cfg = withoutSession ? *withoutSession : siteCfg;
  auto runs = [&skip](const char* tool) { return skip.count(tool) == 0; };
  if (cfg.InfoMode) console::Debug("Running Lighthouse for: " + url);
  audit::AuditResult res = audit::RunLighthouse(url, cfg, stems, pagePause);
  if (platform::Interrupted()) return std::nullopt;

  if (auto m = pages.Metrics.find(url); m != pages.Metrics.end()) {
    res.Facts.StatusCode = m->second.StatusCode;
    res.Facts.Indexability = m->second.Indexability;
    res.Facts.WordCount = m->second.WordCount;
    res.Facts.TitleLength = m->second.TitleLength;
  } else {
    res.Facts.StatusCode = res.Facts.WordCount = res.Facts.TitleLength =
        audit::WholeFact::NotSupplied();
    res.Facts.Indexability = audit::IndexFact::NotSupplied();
  }

  // A tool left out keeps its Skipped state, which every report shows as "skipped". axe runs on
  // a thread of its own beside pa11y, into a record of its own that is read after the join.
  audit::Checked<std::vector<audit::AxeViolation>> axe;
  std::optional<std::jthread> axeThread;
  if (runs("axe")) {
    axeThread.emplace([&axe, &url, &cfg] { axe = audit::RunAxe(url, cfg); });
  } else {
    res.AxeRun = audit::ToolRun::Skipped("--skip");
  }
  if (runs("pa11y")) {
    auto pa11y = audit::RunPa11y(url, cfg);
    res.Pa11yRun = std::move(pa11y.Run);
    res.Pa11yIssues = std::move(pa11y.Found.Issues);
    res.Pa11yErrors = pa11y.Found.Errors;
  } else {
    res.Pa11yRun = audit::ToolRun::Skipped("--skip");
  }
  if (axeThread) {
    axeThread.reset();  // joins
    res.AxeRun = std::move(axe.Run);
    res.AxeViolations = std::move(axe.Found);
  }
  if (platform::Interrupted()) return std::nullopt;

  if (runs("sitespeed")) {
    auto sitespeed = audit::RunSitespeed(url, cfg);
    res.SitespeedRun = std::move(sitespeed.Run);
    res.Sitespeed = std::move(sitespeed.Found);
  } else {
    res.SitespeedRun = audit::ToolRun::Skipped("--skip");
  }
  if (platform::Interrupted()) return std::nullopt;

  res.ObservatoryGrade = observatory.Grade;
  res.ObservatoryScore = observatory.Score;
  return res;
}

}  // namespace kwa::pipeline
