#pragma once
/// Crawl metrics of a page and the URL-to-metrics map every discovery path ends with.

#include <string>
#include <unordered_map>
#include <vector>

#include "config/config.h"
#include "discovery/page_facts.h"

namespace kwa::discovery {

/// The crawl's four facts of a page; each not supplied when it could not be measured.
struct SFCrawlerData {
  WholeFact StatusCode;
  IndexFact Indexability;
  WholeFact WordCount;
  WholeFact TitleLength;
  /// Where the fetch of the page ended after redirects; "" when not fetched or not known.
  std::string FinalURL;
};

/// Keyed by the exact URL text that was requested (or exported); nothing is normalised.
using MetricsMap = std::unordered_map<std::string, SFCrawlerData>;

/// Measures status, indexability, word count and title length of one page body.
SFCrawlerData ExtractPageMetrics(std::string_view body, int statusCode);

/// Fetches every URL once, in order, and measures it; a failed fetch gives metrics not supplied.
MetricsMap EnrichWithHTTP(const std::vector<std::string>& urls, const config::Config& cfg);

}  // namespace kwa::discovery
