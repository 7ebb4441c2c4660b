#pragma once
/// The audit pass of one site: the site-wide checks (Observatory first, then ZAP and SiteOne
/// in the background) and the page loop (pipeline/page_audit for each page, a pause between).

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "audit/types.h"
#include "config/config.h"
#include "journal/run_journal.h"
#include "pipeline/discovery_chain.h"

namespace kwa::pipeline {

struct AuditPass {
  std::vector<audit::AuditResult> Results;  ///< one per page, in page order
  audit::SiteAuditData SiteData;            ///< final: the background tasks have ended
};

/// Our own work on a page just audited, done in the pause before the next one.
using PageDone = std::function<void(const audit::AuditResult&)>;

/// Returns once every page is audited and both background tasks have ended. After an
/// interrupt (platform/interrupt) it stops at once: the results hold the pages finished
/// before it, the page under way is dropped, and no further tool is started.
/// With a `journal`, its finished pages are taken as they are, each newly finished page is
/// recorded in it, and the site-wide checks run only when it does not know their results.
/// `afterPage` is called with each page audited now at the start of the pause that follows it
/// (after the last page too); the next page waits for both. The same pause separates the
/// devices' measurements of one page.
AuditPass RunAuditPass(const config::Config& cfg, const DiscoveryOutcome& pages,
                       const std::string& skipTools,
                       std::chrono::milliseconds pagePause = std::chrono::seconds(2),
                       journal::RunJournal* journal = nullptr, const PageDone& afterPage = {});

}  // namespace kwa::pipeline
