#include "discovery/fetch.h"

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

}  // namespace kwa::discovery
