#include "discovery/metrics.h"

#include "discovery/fetch.h"
#include "discovery/html_text.h"
#include "discovery/patterns.h"
#include "discovery/text.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kwa::discovery {
namespace {

/// Words of the text left when scripts, styles and then all tags are replaced by spaces.
size_t visibleWordCount(std::string_view body) {
  return CountWordsOutsideTags(RemoveElements(RemoveElements(body, "script"), "style"));
}

}  // namespace

SFCrawlerData ExtractPageMetrics(std::string_view body, int statusCode) {
  const Patterns& p = CompiledPatterns();
  const re2::StringPiece input(body.data(), body.size());
  SFCrawlerData m;
  m.StatusCode = WholeFact::Of(statusCode);

  // Only the first robots tag counts, and only the tag itself is read.
  re2::StringPiece whole;
  bool noindex =
      p.ReNoIndex.Match(input, 0, body.size(), RE2::UNANCHORED, &whole, 1) &&
      platform::AsciiLower(std::string_view(whole.data(), whole.size())).find("noindex") !=
          std::string::npos;
  m.Indexability = IndexFact::Of(!noindex);

  re2::StringPiece title;
  if (RE2::PartialMatch(input, p.ReTitle, &title)) {
    m.TitleLength = WholeFact::Of(
        static_cast<int64_t>(TrimSpace(std::string_view(title.data(), title.size())).size()));
  } else {
    m.TitleLength = WholeFact::Of(0);
  }

  m.WordCount = WholeFact::Of(static_cast<int64_t>(visibleWordCount(body)));
  return m;
}

MetricsMap EnrichWithHTTP(const std::vector<std::string>& urls, const config::Config& cfg) {
  console::Info("Enriching " + std::to_string(urls.size()) + " URL(s) with HTTP metrics...");
  MetricsMap metrics;
  for (const auto& url : urls) {
    auto page = FetchPage(url);
    if (!page) {
      if (cfg.InfoMode) console::Debug("Failed to fetch " + url + ": " + page.error().Message);
      metrics[url] = SFCrawlerData{};
      continue;
    }
    metrics[url] = ExtractPageMetrics(page->Body, page->StatusCode);
    metrics[url].FinalURL = page->FinalURL;
  }
  return metrics;
}

}  // namespace kwa::discovery
