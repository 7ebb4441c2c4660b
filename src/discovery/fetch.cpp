#include "discovery/fetch.h"

#include <memory>
#include <mutex>

#include "discovery/url.h"
#include "platform/ascii.h"
#include "platform/console.h"

namespace kwa::discovery {

namespace {

struct SiteSession {
  config::Session session;
  std::string domain;
};

/// The session of the site being discovered. Read by every request (from any thread), set
/// between sites; a request takes its own reference, so a change never pulls it away.
std::mutex sessionMu;
std::shared_ptr<const SiteSession> currentSession;

}  // namespace

void UseSession(const config::Session& session, const std::string& domain) {
  auto next =
      session.empty() ? nullptr : std::make_shared<const SiteSession>(SiteSession{session, domain});
  std::lock_guard<std::mutex> lock(sessionMu);
  currentSession = std::move(next);
}

std::vector<std::string> SessionHeadersFor(const std::string& url) {
  std::shared_ptr<const SiteSession> s;
  {
    std::lock_guard<std::mutex> lock(sessionMu);
    s = currentSession;
  }
  if (!s) return {};
  auto host = HostOf(url);
  if (!host || !config::CookieDomainMatches(s->domain, true, *host)) return {};
  // The cookie file's cookies go to the hosts their domains name.
  return s->session.ForSite(*host).RevealHeaderLines();
}

const platform::HttpClient& client() {
  static const platform::HttpClient shared([] {
    platform::HttpOptions o;
    o.timeout = std::chrono::seconds(15);
    o.max_requests = 10;
    o.user_agent = kUserAgent;
    o.extra_headers = SessionHeadersFor;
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
      platform::AsciiLower(*landed) == platform::AsciiLower(start.host)) {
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
