#include "http_server.h"

#include <httplib.h>

#include <mutex>
#include <thread>

namespace kwa::testing {

struct TestServer::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mu;
  std::map<std::string, TestHandler> routes;
  std::vector<TestRequest> log;

  void Serve(const httplib::Request& req, httplib::Response& res) {
    TestRequest r;
    r.method = req.method;
    r.path = req.path;
    auto q = req.target.find('?');
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    r.body = req.body;
    for (const auto& [k, v] : req.headers) r.headers[k] = v;
    TestHandler handler;
    {
      std::lock_guard<std::mutex> lock(mu);
      log.push_back(r);
      auto it = routes.find(r.path);
      if (it != routes.end()) handler = it->second;
    }
    if (!handler) {
      res.status = 404;
      res.set_content("<html><head><title>Not Found</title></head><body>not found</body></html>",
                      "text/html");
      return;
    }
    TestResponse out = handler(r);
    res.status = out.status;
    for (const auto& [k, v] : out.headers) res.set_header(k, v);
    res.set_content(out.body, out.content_type);
  }
};

TestServer::TestServer() : impl_(std::make_unique<Impl>()) {
  auto serve = [this](const httplib::Request& req, httplib::Response& res) {
    impl_->Serve(req, res);
  };
  impl_->server.Get(".*", serve);
  impl_->server.Post(".*", serve);
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // Bounded wait for the listener (at most 5 s); requests before it would be refused.
  for (int i = 0; i < 500 && !impl_->server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TestServer::~TestServer() {
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int TestServer::port() const {
  return impl_->port;
}

std::string TestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

void TestServer::Page(const std::string& path, std::string body, std::string content_type,
                      int status) {
  Handle(path, [body = std::move(body), content_type = std::move(content_type),
                status](const TestRequest&) {
    return TestResponse{status, body, content_type, {}};
  });
}

void TestServer::Redirect(const std::string& path, const std::string& location, int status) {
  Handle(path, [location, status](const TestRequest&) {
    return TestResponse{status, "", "text/html", {{"Location", location}}};
  });
}

void TestServer::Handle(const std::string& path, TestHandler handler) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->routes[path] = std::move(handler);
}

std::vector<TestRequest> TestServer::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->log;
}

int TestServer::Hits(const std::string& path) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  int n = 0;
  for (const auto& r : impl_->log) n += r.path == path ? 1 : 0;
  return n;
}

}  // namespace kwa::testing
