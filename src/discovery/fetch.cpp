#include "discovery/fetch.h"

#include "discovery/text.h"
#include "discovery/url.h"
#include "platform/console.h"

namespace kwa::discovery {

const platform::HttpClient& client() {
  static const platform::HttpClient shared([] {
    platform::HttpOptions o;
    o.timeout = std::chrono::seconds(15);
    o.max_requests = 10;
    o.user_agent = kUserAgent;
    return o;
  }());
  return shared;
}

Result<FetchedPage> fetchPage(const std::string& rawURL) {
  auto got = client().Get(rawURL);
  if (!got) return std::unexpected(got.error());
  return FetchedPage{std::move(got->body), static_cast<int>(got->status),
                     std::move(got->final_url)};
}

SiteStart siteStartFrom(const std::string& url, const std::string& finalURL) {
  SiteStart start;
  start.url = url;
  start.host = HostOf(url).value_or("");
  auto landed = HostOf(finalURL);
  // Host names know no letter case; a client that writes them in lower case moved nothing.
  if (start.host.empty() || !landed || landed->empty() ||
      AsciiLower(*landed) == AsciiLower(start.host)) {
    return start;
  }
  start.landedURL = finalURL;
  start.landedHost = *landed;
  // The start address with the landed scheme and authority: where its pages live when the
  // whole host moved, which a redirect that keeps the path shows.
  auto from = SplitOrigin(url);
  auto to = SplitOrigin(finalURL);
  if (from && to) {
    std::string moved = to->origin + from->rest;
    if (SameAddress(moved, finalURL) || SameAddress(moved + "/", finalURL)) {
      start.movedBase = std::move(moved);
    }
  }
  return start;
}

SiteStart ResolveStart(const std::string& baseURL) {
  auto page = fetchPage(baseURL);
  SiteStart start = siteStartFrom(baseURL, page ? page->finalURL : std::string());
  start.page = std::move(page);
  if (start.Redirected()) AnnounceRedirect(start);
  return start;
}

void AnnounceRedirect(const SiteStart& start) {
  console::Info("The start address " + start.url + " redirects to " + start.landedURL +
                " on another host; following the site's links on " + start.host + " and " +
                start.landedHost + ".");
}

}  // namespace kwa::discovery
