#pragma once
/// For the discovery benchmarks: a static site in a temporary folder, served by nginx on
/// 127.0.0.1 with a configuration of its own, stopped (by its process id) at the end.

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "free_port.h"
#include "platform/files.h"
#include "platform/process.h"

namespace kwa::bench {

using kwa::testing::FreePort;

inline bool Accepts(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

class NginxSite {
 public:
  NginxSite() : dir_(must(platform::TempDir::Create("kwa_bench_site_"))) {
    // nginx's workers drop root rights; the folder must be readable to them.
    ::chmod(dir_.Path().c_str(), 0755);
    std::filesystem::create_directories(Root());
  }
  ~NginxSite() { Stop(); }

  std::string Root() const { return dir_.Path() + "/www"; }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }

  /// Writes a file below the site root (parents created, readable to everyone).
  void Write(const std::string& relative, const std::string& content) const {
    std::filesystem::path p = std::filesystem::path(Root()) / relative;
    std::filesystem::create_directories(p.parent_path());
    for (auto d = p.parent_path(); d.string().size() >= Root().size(); d = d.parent_path()) {
      ::chmod(d.c_str(), 0755);
    }
    if (!platform::WriteFile(p.string(), content, 0644))
      throw std::runtime_error("write " + p.string());
  }

  void Start() {
    port_ = FreePort();
    const std::string conf = dir_.Path() + "/nginx.conf";
    const std::string p = dir_.Path();
    std::string text =
        "worker_processes 1;\n"
        "pid " +
        p +
        "/nginx.pid;\n"
        "error_log " +
        p +
        "/error.log;\n"
        "events { worker_connections 256; }\n"
        "http {\n"
        "  access_log off;\n"
        "  default_type text/html;\n"
        "  types { text/html html; application/xml xml; }\n"
        "  sendfile on;\n"
        "  keepalive_requests 1000000;\n"
        "  client_body_temp_path " +
        p +
        "/tmp_body;\n"
        "  proxy_temp_path " +
        p +
        "/tmp_proxy;\n"
        "  fastcgi_temp_path " +
        p +
        "/tmp_fcgi;\n"
        "  uwsgi_temp_path " +
        p +
        "/tmp_uwsgi;\n"
        "  scgi_temp_path " +
        p +
        "/tmp_scgi;\n"
        "  server {\n"
        "    listen 127.0.0.1:" +
        std::to_string(port_) +
        ";\n"
        "    root " +
        Root() +
        ";\n"
        "    index index.html;\n"
        "  }\n"
        "}\n";
    if (!platform::WriteFile(conf, text)) throw std::runtime_error("write nginx.conf");
    std::string nginx = platform::LookPath("nginx");
    if (nginx.empty() && platform::Exists("/usr/sbin/nginx")) nginx = "/usr/sbin/nginx";
    if (nginx.empty()) throw std::runtime_error("nginx is not installed");
    platform::RunOptions quiet;
    quiet.Err.Capture = true;
    auto run = platform::Run(nginx, {"-p", p, "-c", conf}, quiet);
    if (!run || !run->Ok()) {
      throw std::runtime_error("nginx did not start: " + platform::RunFailure(run) + " " +
                               (run ? run->Err : ""));
    }
    for (int i = 0; i < 200 && !Accepts(port_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!Accepts(port_)) throw std::runtime_error("nginx does not answer");
  }

  void Stop() {
    auto pid_text = platform::ReadFile(dir_.Path() + "/nginx.pid");
    if (!pid_text) return;
    pid_t pid = static_cast<pid_t>(std::atol(pid_text->c_str()));
    if (pid <= 1) return;
    ::kill(pid, SIGTERM);
    // Bounded wait (5 s) for the master to remove its pid file on the way out.
    for (int i = 0; i < 200 && platform::Exists(dir_.Path() + "/nginx.pid"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }

 private:
  template <class T>
  static T must(Result<T> r) {
    if (!r) throw std::runtime_error(r.error().Message);
    return std::move(*r);
  }

  platform::TempDir dir_;
  int port_ = 0;
};

}  // namespace kwa::bench
