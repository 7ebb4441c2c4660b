#include "discovery/crawler.h"

#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "discovery/login.h"
#include "discovery/patterns.h"
#include "discovery/text.h"
#include "platform/console.h"

namespace kwa::discovery {
namespace {

bool isAsset(const std::string& url) {
  return RE2::PartialMatch(url, CompiledPatterns().ReAsset);
}

/// The name a fetched page is listed under: the address asked for, or where its redirects
/// ended when that is another address. Only the forms a client writes differently (an empty
/// path as "/", letter case of the host) keep the name asked for.
std::string pageName(const std::string& asked, const std::string& finalURL) {
  if (finalURL.empty() || finalURL == asked || SameAddress(asked, finalURL)) return asked;
  return finalURL;
}

/// Counts the distinct query strings queued under each path and refuses those beyond
/// kMaxQueriesPerPath: one warning per path, and in info mode each refused link once.
class QueryBound {
 public:
  explicit QueryBound(bool info) : info_(info) {}

  /// True when `link` (fragment-free, not yet queued) may be queued; counts it when so.
  bool admit(const std::string& link) {
    size_t q = link.find('?');
    if (q == std::string::npos) return true;
    std::string path = link.substr(0, q);
    size_t& count = counts_[path];
    if (count < kMaxQueriesPerPath) {
      ++count;
      return true;
    }
    if (warned_.insert(path).second) {
      console::Warn(path + " is linked with more than " + std::to_string(kMaxQueriesPerPath) +
                    " distinct query strings; the rest are not followed.");
    }
    if (info_ && refused_.insert(link).second) {
      console::Debug("Not followed (query limit of its path): " + link);
    }
    return false;
  }

 private:
  bool info_;
  std::unordered_map<std::string, size_t> counts_;
  std::unordered_set<std::string> warned_;
  std::unordered_set<std::string> refused_;
};

}  // namespace

std::vector<std::string> ExtractLinks(std::string_view body, const ParsedURL& page) {
  const RE2& href = CompiledPatterns().ReHref;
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
  return DiscoverCrawler(cfg, ResolveStart(cfg.BaseURL));
}

Result<CrawlResult> DiscoverCrawler(const config::Config& cfg, const SiteStart& start) {
  PageGate keepAll;
  return DiscoverCrawler(cfg, start, keepAll);
}

Result<CrawlResult> DiscoverCrawler(const config::Config& cfg, const SiteStart& start,
                                    PageGate& gate) {
  auto base = ParsedURL::Parse(cfg.BaseURL);
  if (!base) return Fail("invalid base URL: cannot parse \"" + cfg.BaseURL + "\"");
  // A start resolved for another address tells nothing about this one.
  const bool reuse_start = start.URL == cfg.BaseURL;
  auto on_site = [&](const std::string& host) {
    return host == base->Host() || (reuse_start && start.Redirected() && host == start.LandedHost);
  };

  // Refused at start when invalid; the default rule stands in for one that could not be read.
  auto login = LoginDetector::Create(cfg.LoginURL);
  if (!login) login = LoginDetector::Create("");

  std::deque<std::string> queue{cfg.BaseURL};
  // Both sets hold AddressKey forms, so a link written "/" does not list the start page
  // "http://host" a second time.
  std::unordered_set<std::string> visited{AddressKey(cfg.BaseURL)};
  std::unordered_set<std::string> recorded;  // the names in result.urls
  QueryBound bound(cfg.InfoMode);
  CrawlResult result;
  const int64_t leftBefore = gate.LeftOutCounts().Total();

  console::Info("Crawling " + cfg.BaseURL + " breadth-first with the native crawler...");
  bool first = true;
  while (!queue.empty()) {
    if (cfg.MaxURLs > 0 && static_cast<int64_t>(result.URLs.size()) >= cfg.MaxURLs) break;
    std::string current = std::move(queue.front());
    queue.pop_front();
    if (isAsset(current)) continue;
    // A redirect from another address may have landed here already.
    if (recorded.contains(AddressKey(current))) continue;

    auto page = first && reuse_start && start.Page ? *start.Page : FetchPage(current);
    first = false;
    if (!page) {
      if (cfg.InfoMode) console::Debug("Failed to fetch " + current + ": " + page.error().Message);
      continue;
    }
    // A page whose request ends at the login page is one the session does not open (expired
    // or missing). It keeps its own address, so that its audit says "redirected to login" and
    // no budget or comparison takes it for measured; listing the login page in its place
    // would drop it without a word. Its links are the login page's: not followed.
    if (current != cfg.BaseURL && login->RedirectedToLogin(current, page->FinalURL)) {
      if (cfg.InfoMode) console::Debug(current + " ends at the login page " + page->FinalURL);
      result.Metrics[current] = ExtractPageMetrics(page->Body, page->StatusCode);
      result.URLs.push_back(current);
      recorded.insert(AddressKey(current));
      continue;
    }
    std::string name = pageName(current, page->FinalURL);
    if (name != current) {
      auto host = HostOf(name);
      if (!host || !on_site(*host)) {
        if (cfg.InfoMode) console::Debug(current + " redirects off the site to " + name);
        continue;
      }
      if (recorded.contains(AddressKey(name))) continue;  // listed already, links followed
      visited.insert(AddressKey(name));
    }
    // Links were checked before they were queued; the start address and where redirects
    // end were not. Only the start page's links are followed when it is left out.
    const bool isStart = current == cfg.BaseURL;
    const bool listed = !((isStart || name != current) && gate.Check(name));
    if (listed) {
      result.Metrics[name] = ExtractPageMetrics(page->Body, page->StatusCode);
      result.URLs.push_back(name);
      recorded.insert(AddressKey(name));
    } else if (!isStart) {
      continue;
    }
    if (page->StatusCode < 200 || page->StatusCode > 299) continue;

    // Links are relative to where the page was served from, after its redirects.
    auto served = ParsedURL::Parse(page->FinalURL);
    const ParsedURL& from = served ? *served : *base;
    for (auto& link : ExtractLinks(page->Body, from)) {
      std::string key = AddressKey(link);
      if (visited.contains(key)) continue;
      auto host = HostOf(link);
      if (!host || !on_site(*host)) continue;
      if (isAsset(link)) continue;
      // Left out before the query bound, so links never followed use none of its room.
      if (gate.Check(link)) {
        visited.insert(std::move(key));
        continue;
      }
      if (!bound.admit(link)) continue;
      visited.insert(std::move(key));
      queue.push_back(std::move(link));
    }
  }

  // Pages found and all left out are an answer; trying other methods would find no more.
  if (result.URLs.empty() && gate.LeftOutCounts().Total() == leftBefore) {
    return Fail("crawler found no URLs");
  }
  console::Ok("Native crawler discovered & enriched " + std::to_string(result.URLs.size()) +
              " URL(s).");
  return result;
}

}  // namespace kwa::discovery
