#pragma once
/// wget spider discovery: wget crawls the site in spider mode, and the page URLs are read
/// out of its log.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "discovery/fetch.h"
#include "platform/error.h"

namespace kwa::discovery {

/// The list is never empty: on an error, or when the log holds no page of the site, it is
/// BaseURL alone. Reads BaseURL, Domain and InfoMode.
struct WgetDiscovery {
  std::vector<std::string> URLs;
  std::optional<Error> Failure;
};
WgetDiscovery DiscoverWget(const config::Config& cfg);

/// The same for a resolved start. wget follows no link onto another host, not even onto the
/// one the start address redirects to, so where the start lands is learnt first: from
/// `start` when its fetch succeeded, else from a short wget request of its own. When that
/// is another host, the "[INFO]" line says so (unless `start` said it already), wget crawls
/// from where the start landed, and pages on either host are kept.
WgetDiscovery DiscoverWget(const config::Config& cfg, const SiteStart& start);

/// wget's arguments for the site, in order.
std::vector<std::string> WgetArguments(const config::Config& cfg);

/// The same crawling from `startURL` over `domain` (a host, with or without port).
std::vector<std::string> WgetArguments(const config::Config& cfg, const std::string& startURL,
                                       const std::string& domain);

/// The wgetrc that gives wget the session: one "header = Name: value" line per header and,
/// when there are cookies, "load_cookies = <cookieFile>". Empty for an empty session.
std::string WgetSessionConfig(const config::Session& session, const std::string& cookieFile);

/// The page URLs in a wget log: every http(s) URL that starts with `baseURL`, is no asset,
/// and was not seen before, in order of first occurrence.
std::vector<std::string> ParseWgetLog(std::string_view log, const std::string& baseURL);

/// The same keeping URLs that start with any of `bases`.
std::vector<std::string> ParseWgetLog(std::string_view log, const std::vector<std::string>& bases);

/// The address of the first page a quiet (--no-verbose) wget log reports as retrieved
/// ("URL:<address>" or "URL: <address>"): for a log of one request, where its redirects
/// ended. Nothing when the log reports none.
std::optional<std::string> WgetLanding(std::string_view log);

}  // namespace kwa::discovery
