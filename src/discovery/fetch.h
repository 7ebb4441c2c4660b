#pragma once
/// The HTTP side of page discovery: one client for every page and sitemap request.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/session.h"
#include "platform/error.h"
#include "platform/http.h"

namespace kwa::discovery {

/// Sent on every discovery request and redirect, in place of any default.
inline constexpr const char* kUserAgent = "Mozilla/5.0 (compatible; RadAzedoZez/1.0)";
/// Our product token in kUserAgent: the name robots.txt groups address us by.
inline constexpr const char* kProductToken = "RadAzedoZez";
static_assert(std::string_view(kUserAgent).find(std::string_view(kProductToken)) !=
              std::string_view::npos);

/// The one client of page discovery: 15 s per request as a whole, at most ten requests per
/// fetch, no cookie store (a session's cookies are sent as given). Built on first use and
/// never changed.
const platform::HttpClient& Client();

/// From now on every request of `client()` carries what a browser would send of `session`
/// bound to the site's `hosts`: the headers and --cookie values only to those hosts (ports
/// ignored), the cookie file's cookies to the hosts their domains cover. An empty session
/// ends that.
void UseSession(const config::Session& session, const config::SiteHosts& hosts);

/// Adds a host to the current site's hosts (the one its start page lands on); nothing
/// without a session.
void AddSessionHost(const std::string& host);

/// The current site's session bound to the hosts known so far; empty without one.
config::Session CurrentSession();

/// The session's header lines for one request to `url` (see UseSession).
std::vector<std::string> SessionHeadersFor(const std::string& url);

struct FetchedPage {
  std::string Body;
  int StatusCode = 0;
  std::string FinalURL;  ///< where the redirects ended; links on the page are relative to it
};

/// Fetches one page. Any HTTP status is a page; only a request that gets no complete
/// response (bad URL, no connection, TLS, time limit, too many redirects) is an error.
Result<FetchedPage> FetchPage(const std::string& rawURL);

/// Where a site's start address leads. Most sites answer their bare address with a redirect
/// to another host (example.com → www.example.com); the host it lands on is then the site's
/// as well, and its pages are named as they are served there.
struct SiteStart {
  std::string URL;   ///< the start address as given
  std::string Host;  ///< its host part with port, "" when it has none
  /// The one fetch of the start page, kept so the crawl need not ask for it again; nothing
  /// when no fetch was made.
  std::optional<Result<FetchedPage>> Page;
  std::string LandedURL;   ///< where the start page landed, when on another host; else ""
  std::string LandedHost;  ///< the host of landedURL; else ""
  /// The start address with the scheme and authority of landedURL, when the redirect kept its
  /// path (the whole host moved, not only its home page); else "".
  std::string MovedBase;

  bool Redirected() const { return !LandedHost.empty(); }
  /// True for the start address's host and the host it lands on; compared exactly.
  bool OnSite(std::string_view hostPart) const {
    return !hostPart.empty() && (hostPart == Host || hostPart == LandedHost);
  }
};

/// The start of a site whose start page, asked for at `url`, was served from `finalURL`
/// ("" when it could not be fetched). Fetches nothing and prints nothing.
SiteStart SiteStartFrom(const std::string& url, const std::string& finalURL);

/// Fetches the start page once and reads where it landed. When that is another host, prints
/// the one "[INFO]" line that says so and that both hosts are followed.
SiteStart ResolveStart(const std::string& baseURL);

/// The "[INFO]" line of a start address that redirects to another host.
void AnnounceRedirect(const SiteStart& start);

}  // namespace kwa::discovery
