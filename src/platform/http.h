#pragma once
/// A small HTTP client over libcurl: one whole-request time limit, redirects up to a request
/// count, certificate verification, gzip, proxies from the environment (upper-case HTTP_PROXY
/// included) and connection reuse. It knows nothing of what it fetches.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace kwa::platform {

struct HttpOptions {
  /// Limit for one request as a whole: connect, every redirect, head and body.
  std::chrono::milliseconds Timeout{15000};
  /// Most requests one call makes, the first included; a redirect beyond it fails the call.
  int MaxRequests = 10;
  /// Sent on every request and redirect; empty sends none.
  std::string UserAgent;
  bool AcceptGzip = true;
  bool FollowRedirects = true;
  /// Extra "Name: value" lines for one request, asked anew for every request of a redirect
  /// chain, so that a header meant for one host is not carried to the next. Empty: none.
  std::function<std::vector<std::string>(const std::string& url)> ExtraHeaders;
};

struct HttpResponse {
  long Status = 0;
  std::string Body;
  std::string FinalURL;  ///< the address of the last request, after redirects
};

class HttpClient {
 public:
  explicit HttpClient(HttpOptions options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Fails only without a complete response (resolution, connection, TLS, time limit, too many
  /// redirects, a body cut short); any HTTP status is a response.
  Result<HttpResponse> Get(const std::string& url) const;
  Result<HttpResponse> Post(const std::string& url, std::string_view body,
                            std::string_view content_type) const;

  /// Closes the connections kept open for reuse; calls afterwards open new ones.
  void CloseIdleConnections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kwa::platform
