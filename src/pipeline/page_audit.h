#pragma once
/// The audit of one page: Lighthouse on each device of the run, the crawl metrics, then axe and
/// pa11y side by side, then sitespeed.io. Lighthouse and sitespeed.io measure the page's speed and
/// each run alone; axe and pa11y only read the page, so they share the time between them.

#include <chrono>
#include <optional>
#include <string>

#include "audit/lighthouse.h"
#include "audit/types.h"
#include "config/config.h"
#include "pipeline/discovery_chain.h"
#include "pipeline/skip.h"

namespace kwa::pipeline {

/// The page's record, or nothing when an interrupt came before it was finished (the page is
/// then dropped: the reports hold finished pages only). `stems` reserves the report file names
/// across the pages of the site; `observatory` is the site's grade, which every page carries.
/// Lighthouse measures the page on each device of the run with `pagePause`, the site's rest
/// between two pages, between two devices.
std::optional<audit::AuditResult> AuditPage(const std::string& url, const config::Config& cfg,
                                            const DiscoveryOutcome& pages, const SkipSet& skip,
                                            audit::StemSet& stems,
                                            const audit::ObservatoryResult& observatory,
                                            std::chrono::milliseconds pagePause);

}  // namespace kwa::pipeline
