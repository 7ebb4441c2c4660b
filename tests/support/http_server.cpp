#include "http_server.h"

#include <httplib.h>

#include <mutex>
#include <thread>

namespace kwa::testing {

struct TestServer::Impl {
  httplib::Server Server;
  std::thread Thread;
  int Port = 0;
  mutable std::mutex Mu;
  std::map<std::string, TestHandler> Routes;
  std::vector<TestRequest> Log;

  void Serve(const httplib::Request& req, httplib::Response& res) {
    TestRequest r;
    r.Method = req.method;
    r.Path = req.path;
    auto q = req.target.find('?');
    if (q != std::string::npos) r.Query = req.target.substr(q + 1);
    r.Body = req.body;
    for (const auto& [k, v] : req.headers) r.Headers[k] = v;
    TestHandler handler;
    {
      std::lock_guard<std::mutex> lock(Mu);
      Log.push_back(r);
      auto it = Routes.find(r.Path);
      if (it != Routes.end()) handler = it->second;
    }
    if (!handler) {
      res.status = 404;
      res.set_content("<html><head><title>Not Found</title></head><body>not found</body></html>",
                      "text/html");
      return;
    }
    TestResponse out = handler(r);
    res.status = out.Status;
    for (const auto& [k, v] : out.Headers) res.set_header(k, v);
    res.set_content(out.Body, out.ContentType);
  }
};

TestServer::TestServer() : impl_(std::make_unique<Impl>()) {
  auto serve = [this](const httplib::Request& req, httplib::Response& res) {
    impl_->Serve(req, res);
  };
  impl_->Server.Get(".*", serve);
  impl_->Server.Post(".*", serve);
  impl_->Port = impl_->Server.bind_to_any_port("127.0.0.1");
  impl_->Thread = std::thread([this] { impl_->Server.listen_after_bind(); });
  // Bounded wait for the listener (at most 5 s); requests before it would be refused.
  for (int i = 0; i < 500 && !impl_->Server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TestServer::~TestServer() {
  impl_->Server.stop();
  if (impl_->Thread.joinable()) impl_->Thread.join();
}

int TestServer::Port() const {
  return impl_->Port;
}

std::string TestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->Port) + path;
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
  std::lock_guard<std::mutex> lock(impl_->Mu);
  impl_->Routes[path] = std::move(handler);
}

std::vector<TestRequest> TestServer::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->Mu);
  return impl_->Log;
}

int TestServer::Hits(const std::string& path) const {
  std::lock_guard<std::mutex> lock(impl_->Mu);
  int n = 0;
  for (const auto& r : impl_->Log) n += r.Path == path ? 1 : 0;
  return n;
}

}  // namespace kwa::testing
