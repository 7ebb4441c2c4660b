#pragma once
/// The HTTP side of page discovery: one client for every page and sitemap request.

#include <string>

#include "platform/error.h"
#include "platform/http.h"

namespace kwa::discovery {

/// Sent on every discovery request and redirect, in place of any default.
inline constexpr const char* kUserAgent = "Mozilla/5.0 (compatible; RadAzedoZez/1.0)";

/// The one client of page discovery: 15 s per request as a whole, at most ten requests per
/// fetch, no cookies. Built on first use and never changed.
const platform::HttpClient& client();

struct FetchedPage {
  std::string body;
  int statusCode = 0;
  std::string finalURL;  ///< where the redirects ended; links on the page are relative to it
};

/// Fetches one page. Any HTTP status is a page; only a request that gets no complete
/// response (bad URL, no connection, TLS, time limit, too many redirects) is an error.
Result<FetchedPage> fetchPage(const std::string& rawURL);

}  // namespace kwa::discovery
