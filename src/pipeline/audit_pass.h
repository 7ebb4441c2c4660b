#pragma once
/// The audit pass of one site: the site-wide checks (Observatory first, then ZAP and SiteOne
/// in the background) and the page loop (Lighthouse, crawl metrics, axe, pa11y, sitespeed.io).

#include <chrono>
#include <string>
#include <vector>

#include "audit/types.h"
#include "config/config.h"
#include "pipeline/discovery_chain.h"

namespace kwa::pipeline {

struct AuditPass {
  std::vector<audit::AuditResult> results;  ///< one per page, in page order
  audit::SiteAuditData siteData;            ///< final: the background tasks have ended
};

/// Returns once every page is audited and both background tasks have ended. After an
/// interrupt (platform/interrupt) it stops at once: the results hold the pages finished
/// before it, the page under way is dropped, and no further tool is started.
AuditPass RunAuditPass(const config::Config& cfg, const DiscoveryOutcome& pages,
                       const std::string& skipTools,
                       std::chrono::milliseconds pagePause = std::chrono::seconds(2));

}  // namespace kwa::pipeline
