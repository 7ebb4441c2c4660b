#include "discovery/fetch.h"

#include <memory>
#include <mutex>

#include "discovery/url.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kwa::discovery {

namespace {

struct SiteSession {
  config::Session all;      ///< the session as given, every cookie of the file included
  config::Session forSite;  ///< `all` bound to the site's hosts known so far
};

/// The session of the site being discovered. Read by every request (from any thread), set
/// between sites; a request takes its own reference, so a change never pulls it away.
std::mutex sessionMu;
std::shared_ptr<const SiteSession> currentSession;

std::shared_ptr<const SiteSession> Current() {
  std::lock_guard<std::mutex> lock(sessionMu);
  return currentSession;
}

}  // namespace

void UseSession(const config::Session& session, const config::SiteHosts& hosts) {
  auto next =
      session.empty()
          ? nullptr
          : std::make_shared<const SiteSession>(SiteSession{session, session.ForSite(hosts)});
  std::lock_guard<std::mutex> lock(sessionMu);
  currentSession = std::move(next);
}

void AddSessionHost(const std::string& host) {
  std::lock_guard<std::mutex> lock(sessionMu);
  if (!currentSession) return;
  config::SiteHosts hosts = currentSession->forSite.Hosts();
  hosts.push_back(host);
  currentSession = std::make_shared<const SiteSession>(
      SiteSession{currentSession->all, currentSession->all.ForSite(hosts)});
}

config::Session CurrentSession() {
  auto s = Current();
  return s ? s->forSite : config::Session();
}

std::vector<std::string> SessionHeadersFor(const std::string& url) {
  auto s = Current();
  if (!s) return {};
  // Headers and --cookie values go to the site's hosts only; the cookie file's cookies to
  // the hosts their domains cover, as a browser sends them.
  return s->forSite.ForRequest(url).RevealHeaderLines();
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
  // The host the start page lands on is the site's own: its requests carry the session.
  AddSessionHost(start.landedHost);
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
