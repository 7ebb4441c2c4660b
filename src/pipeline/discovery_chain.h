#pragma once
/// Runs the chosen discovery method with its fixed fallbacks and returns the pages to audit.

#include <string>
#include <vector>

#include "config/config.h"
#include "discovery/metrics.h"
#include "discovery/page_gate.h"

namespace kwa::pipeline {

struct DiscoveryOutcome {
  /// Up to MaxURLs pages, in audit order; empty only when the gate left out every page found
  /// and the base URL as well.
  std::vector<std::string> URLs;
  std::string Method;             ///< "screamingfrog", "crawler", "sitemap" or "spider"
  discovery::MetricsMap Metrics;  ///< not necessarily holding every page
  discovery::LeftOut LeftOut;     ///< the URLs found but left out by the gate, per reason
  /// The discovery method found every address already percent-encoded (see EncodeAddresses).
  bool Encoded = false;
};

/// `crawlerArg` is the run-wide method choice; a failed chosen method sets it to "auto" for
/// the rest of the run. After an interrupt it returns early with whatever it holds, which the
/// caller must not take for the site's pages. Every method's pages pass `gate` before the
/// page cap; with robots.txt read, its "Sitemap:" lines come first in sitemap discovery.
DiscoveryOutcome RunDiscoveryChain(const config::Config& cfg, std::string& crawlerArg,
                                   discovery::PageGate& gate);

}  // namespace kwa::pipeline
