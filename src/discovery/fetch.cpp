#include "discovery/fetch.h"

#include <memory>
#include <mutex>

#include "discovery/url.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kwa::discovery {

namespace {

struct SiteSession {
  config::Session All;      ///< the session as given, every cookie of the file included
  config::Session ForSite;  ///< `all` bound to the site's hosts known so far
};

/// The session of the site being discovered. Read by every request (from any thread), set
/// between sites; a request takes its own reference, so a change never pulls it away.
std::mutex sessionMu;
std::shared_ptr<const SiteSession> currentSession;

std::shared_ptr<const SiteSession> current() {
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
  config::SiteHosts hosts = currentSession->ForSite.Hosts();
  hosts.push_back(host);
  currentSession = std::make_shared<const SiteSession>(
      SiteSession{currentSession->All, currentSession->All.ForSite(hosts)});
}

config::Session CurrentSession() {
  auto s = current();
  return s ? s->ForSite : config::Session();
}

std::vector<std::string> SessionHeadersFor(const std::string& url) {
  auto s = current();
  if (!s) return {};
  // Headers and --cookie values go to the site's hosts only; the cookie file's cookies to
  // the hosts their domains cover, as a browser sends them.
  return s->ForSite.ForRequest(url).RevealHeaderLines();
}

const platform::HttpClient& Client() {
  static const platform::HttpClient shared([] {
    platform::HttpOptions o;
    o.Timeout = std::chrono::seconds(15);
    o.MaxRequests = 10;
    o.UserAgent = kUserAgent;
    o.ExtraHeaders = SessionHeadersFor;
    return o;
  }());
  return shared;
}

Result<FetchedPage> FetchPage(const std::string& rawURL) {
  auto got = Client().Get(rawURL);
  if (!got) return std::unexpected(got.error());
  return FetchedPage{std::move(got->Body), static_cast<int>(got->Status), std::move(got->FinalURL)};
}

SiteStart SiteStartFrom(const std::string& url, const std::string& finalURL) {
  SiteStart start;
  start.URL = url;
  start.Host = HostOf(url).value_or("");
  auto landed = HostOf(finalURL);
  // Host names know no letter case; a client that writes them in lower case moved nothing.
  if (start.Host.empty() || !landed || landed->empty() ||
      platform::AsciiLower(*landed) == platform::AsciiLower(start.Host)) {
    return start;
  }
  start.LandedURL = finalURL;
  start.LandedHost = *landed;
  // The host the start page lands on is the site's own: its requests carry the session.
  AddSessionHost(start.LandedHost);
  // The start address with the landed scheme and authority: where its pages live when the
  // whole host moved, which a redirect that keeps the path shows.
  auto from = SplitOrigin(url);
  auto to = SplitOrigin(finalURL);
  if (from && to) {
    std::string moved = to->Origin + from->Rest;
    if (SameAddress(moved, finalURL) || SameAddress(moved + "/", finalURL)) {
      start.MovedBase = std::move(moved);
    }
  }
  return start;
}

SiteStart ResolveStart(const std::string& baseURL) {
  auto page = FetchPage(baseURL);
  SiteStart start = SiteStartFrom(baseURL, page ? page->FinalURL : std::string());
  start.Page = std::move(page);
  if (start.Redirected()) AnnounceRedirect(start);
  return start;
}

void AnnounceRedirect(const SiteStart& start) {
  console::Info("The start address " + start.URL + " redirects to " + start.LandedURL +
                " on another host; following the site's links on " + start.Host + " and " +
                start.LandedHost + ".");
}

}  // namespace kwa::discovery
