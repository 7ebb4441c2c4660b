#pragma once
/// Runs the chosen discovery method with its fixed fallbacks and returns the pages to audit.

#include <string>
#include <vector>

#include "config/config.h"
#include "discovery/metrics.h"

namespace kwa::pipeline {

struct DiscoveryOutcome {
  std::vector<std::string> urls;  ///< 1 to MaxURLs pages, in audit order
  std::string method;             ///< "screamingfrog", "crawler", "sitemap" or "spider"
  discovery::MetricsMap metrics;  ///< not necessarily holding every page
};

/// `crawlerArg` is the run-wide method choice; a failed chosen method sets it to "auto" for
/// the rest of the run. After an interrupt it returns early with whatever it holds, which the
/// caller must not take for the site's pages.
DiscoveryOutcome RunDiscoveryChain(const config::Config& cfg, std::string& crawlerArg);

}  // namespace kwa::pipeline
