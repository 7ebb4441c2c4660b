#include "discovery/crawler.h"

#include <deque>
#include <unordered_set>

#include "discovery/fetch.h"
#include "discovery/patterns.h"
#include "discovery/text.h"
#include "platform/console.h"

namespace kwa::discovery {
namespace {

bool IsAsset(const std::string& url) {
  return RE2::PartialMatch(url, patterns().reAsset);
}

}  // namespace

std::vector<std::string> extractLinks(std::string_view body, const ParsedURL& page) {
  const RE2& href = patterns().reHref;
  re2::StringPiece input(body.data(), body.size());
  re2::StringPiece value;
  std::vector<std::string> links;
  std::unordered_set<std::string> seen;
  while (RE2::FindAndConsume(&input, href, &value)) {
    std::string_view ref = TrimSpace(std::string_view(value.data(), value.size()));
    if (ref.empty() || ref.starts_with("#") || ref.starts_with("mailto:") ||
        ref.starts_with("tel:") || ref.starts_with("javascript:")) {
      continue;
    }
    auto resolved = page.Resolve(ref);
    if (!resolved) continue;
    if (seen.insert(*resolved).second) links.push_back(std::move(*resolved));
  }
  return links;
}

Result<CrawlResult> DiscoverCrawler(const config::Config& cfg) {
  auto base = ParsedURL::Parse(cfg.BaseURL);
  if (!base) return Fail("invalid base URL: cannot parse \"" + cfg.BaseURL + "\"");

  std::deque<std::string> queue{cfg.BaseURL};
  std::unordered_set<std::string> visited{cfg.BaseURL};
  CrawlResult result;

  console::Info("Crawling " + cfg.BaseURL + " breadth-first with the native crawler...");
  while (!queue.empty()) {
    if (cfg.MaxURLs > 0 && static_cast<int64_t>(result.urls.size()) >= cfg.MaxURLs) break;
    std::string current = std::move(queue.front());
    queue.pop_front();
    if (IsAsset(current)) continue;

    auto page = fetchPage(current);
    if (!page) {
      if (cfg.InfoMode) console::Debug("Failed to fetch " + current + ": " + page.error().message);
      continue;
    }
    result.metrics[current] = extractPageMetrics(page->body, page->statusCode);
    result.urls.push_back(current);
    if (page->statusCode < 200 || page->statusCode > 299) continue;

    // Links are relative to where the page was served from, after its redirects.
    auto served = ParsedURL::Parse(page->finalURL);
    const ParsedURL& from = served ? *served : *base;
    for (auto& link : extractLinks(page->body, from)) {
      if (visited.contains(link)) continue;
      auto host = HostOf(link);
      if (!host || *host != base->Host()) continue;
      if (IsAsset(link)) continue;
      visited.insert(link);
      queue.push_back(std::move(link));
    }
  }

  if (result.urls.empty()) return Fail("crawler found no URLs");
  console::Ok("Native crawler discovered & enriched " + std::to_string(result.urls.size()) +
              " URL(s).");
  return result;
}

}  // namespace kwa::discovery
