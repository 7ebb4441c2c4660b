#pragma once
/// wget spider discovery: wget crawls the site in spider mode, and the page URLs are read
/// out of its log.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/error.h"

namespace kwa::discovery {

/// The list is never empty: on an error, or when the log holds no page of the site, it is
/// BaseURL alone. Reads BaseURL, Domain and InfoMode.
struct WgetDiscovery {
  std::vector<std::string> urls;
  std::optional<Error> error;
};
WgetDiscovery DiscoverWget(const config::Config& cfg);

/// wget's arguments for the site, in order.
std::vector<std::string> wgetArguments(const config::Config& cfg);

/// The page URLs in a wget log: every http(s) URL that starts with `baseURL`, is no asset,
/// and was not seen before, in order of first occurrence.
std::vector<std::string> parseWgetLog(std::string_view log, const std::string& baseURL);

}  // namespace kwa::discovery
