#pragma once
/// The native crawler: breadth-first over the site's hosts, one request at a time,
/// measuring every page it fetches.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "discovery/fetch.h"
#include "discovery/metrics.h"
#include "discovery/page_gate.h"
#include "discovery/url.h"
#include "platform/error.h"

namespace kwa::discovery {

/// The most distinct query strings followed under one path (scheme, host and path of a link).
/// A calendar that links the next month forever, or session ids in links, give a site endless
/// addresses; this bound ends such a crawl even without a page limit. Links beyond it are not
/// followed, and a warning names the path.
inline constexpr size_t kMaxQueriesPerPath = 100;

struct CrawlResult {
  std::vector<std::string> URLs;  ///< in fetch order
  MetricsMap Metrics;             ///< one entry per URL
};

/// Reads BaseURL, MaxURLs and InfoMode. Fails when the base URL does not parse or when no
/// page at all could be fetched. Resolves the start itself (ResolveStart).
Result<CrawlResult> DiscoverCrawler(const config::Config& cfg);

/// The same for a start already resolved for cfg.BaseURL: its fetch of the start page is
/// used, not repeated. The site's hosts are the base URL's host and, when the start page
/// landed on another host, that one. A page whose redirects end elsewhere is listed under
/// where they ended, once, and left out when that is off the site's hosts.
Result<CrawlResult> DiscoverCrawler(const config::Config& cfg, const SiteStart& start);

/// The same through `gate`: a link it leaves out is not followed, and a page whose redirects
/// end at an address it leaves out is not listed. The start page is fetched and its links
/// followed even when the gate leaves it out (it is then not listed), so that
/// `--include /blog/` still finds the blog through the home page. MaxURLs counts listed pages.
Result<CrawlResult> DiscoverCrawler(const config::Config& cfg, const SiteStart& start,
                                    PageGate& gate);

/// The absolute, fragment-free targets of the page's quoted anchor hrefs, each once, in
/// order of first occurrence. `page` is the URL the page was served from: relative links
/// are relative to it.
std::vector<std::string> ExtractLinks(std::string_view body, const ParsedURL& page);

}  // namespace kwa::discovery
