#pragma once
/// A test site that moved to another host, the way most sites answer their bare address:
/// every request that names the host "localhost" gets a 301 to the same path and query on
/// 127.0.0.1 (the same server), where the pages are served.

#include <string>
#include <utility>

#include "http_server.h"

namespace kwa::testing {

/// `Base` is TestServer, or LocalSite for tests that fetch through the discovery client.
template <class Base>
class MovedSite : public Base {
 public:
  MovedSite() {
    // Paths no test serves still redirect, as a real host-wide redirect does.
    for (const char* path : {"/sitemap.xml", "/sitemap_index.xml", "/sitemap-index.xml",
                             "/sitemaps/sitemap.xml", "/robots.txt"}) {
      Page(path, "<title>Not Found</title>", "text/html", 404);
    }
  }

  /// "http://localhost:<port>" followed by `path`: the address before the move.
  std::string OldUrl(const std::string& path = "") const {
    return "http://localhost:" + std::to_string(this->Port()) + path;
  }

  void Page(const std::string& path, std::string body,
            std::string content_type = "text/html; charset=utf-8", int status = 200) {
    Handle(path, [body = std::move(body), content_type = std::move(content_type),
                  status](const TestRequest&) {
      return TestResponse{status, body, content_type, {}};
    });
  }

  void Handle(const std::string& path, TestHandler handler) {
    Base::Handle(path, [handler = std::move(handler), port = this->Port()](const TestRequest& r) {
      for (const auto& [name, value] : r.Headers) {
        bool host = name.size() == 4 && (name[0] | 0x20) == 'h' && (name[1] | 0x20) == 'o' &&
                    (name[2] | 0x20) == 's' && (name[3] | 0x20) == 't';
        if (host && value.starts_with("localhost")) {
          std::string to = "http://127.0.0.1:" + std::to_string(port) + r.Path +
                           (r.Query.empty() ? "" : "?" + r.Query);
          return TestResponse{301, "", "text/html", {{"Location", to}}};
        }
      }
      return handler(r);
    });
  }
};

}  // namespace kwa::testing
