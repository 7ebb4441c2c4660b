#pragma once
/// The native crawler: breadth-first over the base URL's host, one request at a time,
/// measuring every page it fetches.

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "discovery/metrics.h"
#include "discovery/url.h"
#include "platform/error.h"

namespace kwa::discovery {

struct CrawlResult {
  std::vector<std::string> urls;  ///< in fetch order
  MetricsMap metrics;             ///< one entry per URL
};

/// Reads BaseURL, MaxURLs and InfoMode. Fails when the base URL does not parse or when no
/// page at all could be fetched.
Result<CrawlResult> DiscoverCrawler(const config::Config& cfg);

/// The absolute, fragment-free targets of the page's quoted anchor hrefs, each once, in
/// order of first occurrence. `page` is the URL the page was served from: relative links
/// are relative to it.
std::vector<std::string> extractLinks(std::string_view body, const ParsedURL& page);

}  // namespace kwa::discovery
