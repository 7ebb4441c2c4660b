#pragma once
/// A server on 127.0.0.1 that answers each connection with raw bytes and closes it, for answers
/// no well-behaved HTTP server library would send (a Content-Length that lies, a header cut
/// short). One request per connection; it runs on its own thread from construction to
/// destruction.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace kwa::testing {

class RawServer {
 public:
  /// The bytes to send for a request of `path` (the request target, query included).
  using Answer = std::function<std::string(const std::string& path)>;

  explicit RawServer(Answer answer) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string Url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int Connections() const { return connections_.load(); }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;  // wakes up often enough to see stop_
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++connections_;
      // The request is read (one read is enough for a GET) so that closing the connection
      // sends a plain end of stream rather than a reset.
      char buf[8192];
      pollfd r{c, POLLIN, 0};
      ssize_t got = ::poll(&r, 1, 2000) > 0 ? ::read(c, buf, sizeof buf) : 0;
      std::string request(buf, got > 0 ? static_cast<size_t>(got) : 0);
      // "GET /path HTTP/1.1": the target is the second word.
      size_t from = request.find(' ') + 1;
      std::string path = from == 0 ? "" : request.substr(from, request.find(' ', from) - from);
      const std::string answer = answer_(path);
      for (size_t off = 0; off < answer.size();) {
        ssize_t n = ::send(c, answer.data() + off, answer.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      ::shutdown(c, SHUT_WR);
      ::close(c);
    }
  }

  Answer answer_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace kwa::testing
