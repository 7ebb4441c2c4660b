#pragma once
/// A small HTTP server on 127.0.0.1 for tests, serving fixture sites from memory. It runs on
/// its own thread from construction to destruction; routes may be added while it runs.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kwa::testing {

struct TestRequest {
  std::string Method;
  std::string Path;   ///< without the query
  std::string Query;  ///< raw text after "?", or ""
  std::string Body;
  std::map<std::string, std::string> Headers;  ///< names as sent
};

struct TestResponse {
  int Status = 200;
  std::string Body;
  std::string ContentType = "text/html; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> Headers;
};

using TestHandler = std::function<TestResponse(const TestRequest&)>;

class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int Port() const;
  /// "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path = "") const;

  /// Serves `body` for GET and POST of `path` (exact match, query ignored).
  void Page(const std::string& path, std::string body,
            std::string content_type = "text/html; charset=utf-8", int status = 200);
  /// Answers `path` with a redirect to `location`.
  void Redirect(const std::string& path, const std::string& location, int status = 302);
  /// Full control over the answer for `path`.
  void Handle(const std::string& path, TestHandler handler);

  /// Every request received so far, in order.
  std::vector<TestRequest> Requests() const;
  /// How many requests asked for `path`.
  int Hits(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kwa::testing
