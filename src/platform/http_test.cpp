#include "platform/http.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "free_port.h"
#include "http_server.h"
#include "platform/files.h"
#include "platform/process.h"
#include "raw_server.h"
#include "test_support.h"

namespace kwa::platform {
namespace {

using kwa::testing::TestRequest;
using kwa::testing::TestResponse;
using kwa::testing::TestServer;

HttpOptions Agent(std::chrono::milliseconds timeout = std::chrono::milliseconds(15000)) {
  HttpOptions o;
  o.UserAgent = "TestAgent/1.0";
  o.Timeout = timeout;
  return o;
}

/// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

/// Builds a redirect chain /r1 -> /r2 -> ... -> /r<hops> -> /end on the server.
void Chain(TestServer& server, int hops) {
  for (int i = 1; i <= hops; ++i) {
    std::string next = i == hops ? "/end" : "/r" + std::to_string(i + 1);
    server.Redirect("/r" + std::to_string(i), next);
  }
  server.Page("/end", "<title>end</title>");
}

TEST(HttpClient, FollowsNineRedirectsAndFailsOnTheTenth) {
  struct Case {
    int hops;
    bool ok;
  };
  for (Case c : {Case{0, true}, Case{9, true}, Case{10, false}}) {
    TestServer server;
    Chain(server, c.hops);
    HttpClient client(Agent());
    auto got = client.Get(server.Url(c.hops == 0 ? "/end" : "/r1"));
    ASSERT_EQ(got.has_value(), c.ok) << c.hops << " hops";
    if (c.ok) {
      EXPECT_EQ(got->Status, 200);
      EXPECT_EQ(got->Body, "<title>end</title>");
      EXPECT_EQ(got->FinalURL, server.Url("/end"));
      EXPECT_EQ(server.Requests().size(), static_cast<size_t>(c.hops + 1));
    } else {
      EXPECT_NE(got.error().Message.find("too many redirects"), std::string::npos);
      EXPECT_EQ(server.Requests().size(), 10u) << "the tenth response is not followed";
    }
    for (const TestRequest& r : server.Requests()) {
      EXPECT_EQ(r.Headers.at("User-Agent"), "TestAgent/1.0") << r.Path;
    }
  }
}

TEST(HttpClient, ErrorStatusIsAResponseAndNoConnectionIsAnError) {
  TestServer server;
  server.Page("/boom", "broken", "text/plain", 500);
  HttpClient client(Agent());
  auto got = client.Get(server.Url("/missing"));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Status, 404);
  got = client.Get(server.Url("/boom"));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Status, 500);
  EXPECT_EQ(got->Body, "broken");

  EXPECT_FALSE(client.Get("http://127.0.0.1:1/").has_value());
  auto bad = client.Get("file:///etc/hostname");
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().Message.find("unsupported protocol scheme"), std::string::npos);
  EXPECT_FALSE(client.Get("127.0.0.1/no-scheme").has_value());
}

TEST(HttpClient, RedirectToAnotherSchemeIsRefused) {
  TestServer server;
  server.Redirect("/leave", "file:///etc/passwd");
  HttpClient client(Agent());
  EXPECT_FALSE(client.Get(server.Url("/leave")).has_value());
}

TEST(HttpClient, AsksForGzipAndHandsBackTheDecodedBody) {
  auto gz = ReadFile(std::string(kwa::testing::kSourceDir) + "/tests/fixtures/discovery/hello.gz");
  ASSERT_TRUE(gz.has_value());
  TestServer server;
  server.Handle("/z", [&](const TestRequest&) {
    // A type the test server would not compress again by itself.
    return TestResponse{200, *gz, "application/octet-stream", {{"Content-Encoding", "gzip"}}};
  });
  HttpClient client(Agent());
  auto got = client.Get(server.Url("/z"));
  ASSERT_TRUE(got.has_value()) << got.error().Message;
  EXPECT_EQ(got->Body, "<html><title>gzip</title><body>hello compressed world</body></html>\n");
  EXPECT_NE(server.Requests().at(0).Headers.at("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST(HttpClient, TimeLimitCoversTheWholeRedirectChain) {
  TestServer server;
  // Each answer alone is well inside the limit; the three together are not.
  auto slow = [](std::string next) {
    return [next](const TestRequest&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      return TestResponse{302, "", "text/html", {{"Location", next}}};
    };
  };
  server.Handle("/s1", slow("/s2"));
  server.Handle("/s2", slow("/s3"));
  server.Handle("/s3", slow("/s4"));
  server.Page("/s4", "done");
  HttpClient client(Agent(std::chrono::milliseconds(600)));
  auto got = client.Get(server.Url("/s1"));
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().Message.find("timed out"), std::string::npos) << got.error().Message;
  EXPECT_TRUE(client.Get(server.Url("/s3")).has_value());
}

TEST(HttpClient, PostSendsBodyAndTypeAndA303ContinuesAsGet) {
  TestServer server;
  server.Handle("/scan", [](const TestRequest& r) {
    return TestResponse{
        200, r.Method + ":" + r.Body + ":" + r.Headers.at("Content-Type"), "text/plain", {}};
  });
  server.Redirect("/moved", "/scan", 303);
  HttpClient client(Agent());
  auto got = client.Post(server.Url("/scan"), "host=x", "application/x-www-form-urlencoded");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Body, "POST:host=x:application/x-www-form-urlencoded");

  server.Handle("/get", [](const TestRequest& r) {
    return TestResponse{200, r.Method + ":" + r.Body, "text/plain", {}};
  });
  server.Redirect("/moved", "/get", 303);
  got = client.Post(server.Url("/moved"), "{}", "application/json");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Body, "GET:");
}

TEST(HttpClient, HonoursUpperCaseHttpProxyAndNoProxy) {
  TestServer proxy;
  proxy.Handle("http://proxied.invalid/page", [](const TestRequest&) {
    return TestResponse{200, "via proxy", "text/plain", {}};
  });
  TestServer direct;
  direct.Page("/here", "direct");
  ScopedEnv lower("http_proxy", nullptr);
  ScopedEnv all("ALL_PROXY", nullptr);
  ScopedEnv all_lower("all_proxy", nullptr);
  ScopedEnv upper("HTTP_PROXY", proxy.Url().c_str());
  ScopedEnv no_lower("no_proxy", nullptr);
  ScopedEnv no("NO_PROXY", "127.0.0.1");
  HttpClient client(Agent());

  auto got = client.Get("http://proxied.invalid/page");
  ASSERT_TRUE(got.has_value()) << got.error().Message;
  EXPECT_EQ(got->Body, "via proxy");
  EXPECT_EQ(proxy.Requests().at(0).Headers.at("User-Agent"), "TestAgent/1.0");

  got = client.Get(direct.Url("/here"));
  ASSERT_TRUE(got.has_value()) << got.error().Message;
  EXPECT_EQ(got->Body, "direct");
  EXPECT_EQ(proxy.Requests().size(), 1u) << "NO_PROXY keeps 127.0.0.1 off the proxy";
}

TEST(HttpClient, ExtraHeadersAreAskedForEachRequestOfARedirectChain) {
  TestServer site, other;
  other.Page("/end", "done");
  site.Redirect("/start", other.Url("/end"));
  HttpOptions o = Agent();
  // Only the first server's requests get the header: the redirect onto another host must
  // not carry it along.
  const std::string mine = site.Url();
  o.ExtraHeaders = [mine](const std::string& url) {
    return url.starts_with(mine) ? std::vector<std::string>{"X-Session: one", "Cookie: a=1"}
                                 : std::vector<std::string>{};
  };
  HttpClient client(o);
  auto got = client.Get(site.Url("/start"));
  ASSERT_TRUE(got) << got.error().Message;
  EXPECT_EQ(got->Body, "done");
  auto first = site.Requests();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].Headers["X-Session"], "one");
  EXPECT_EQ(first[0].Headers["Cookie"], "a=1");
  auto second = other.Requests();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].Headers.count("X-Session"), 0u);
  EXPECT_EQ(second[0].Headers.count("Cookie"), 0u);
}

TEST(HttpClient, TwoThreadsShareOneClient) {
  TestServer server;
  server.Page("/a", "A");
  HttpClient client(Agent());
  std::vector<std::string> bodies(2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        auto got = client.Get(server.Url("/a"));
        bodies[t] += got ? got->Body : "x";
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bodies[0], std::string(20, 'A'));
  EXPECT_EQ(bodies[1], std::string(20, 'A'));
}

TEST(HttpClient, AContentLengthThatLiesCostsOneFetchAndNothingMore) {
  // Announced: almost 2 GiB. Sent: ten bytes, then the end of the connection.
  kwa::testing::RawServer liar([](const std::string&) {
    return std::string(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2147483000\r\n\r\n"
        "0123456789");
  });
  TestServer honest;
  honest.Page("/fine", "fine");
  HttpClient client(Agent());
  for (int i = 0; i < 2; ++i) {
    auto got = client.Get(liar.Url("/big"));
    ASSERT_FALSE(got.has_value()) << "a body cut short is no page";
    EXPECT_NE(got.error().Message.find("GET \"" + liar.Url("/big") + "\": "), std::string::npos)
        << got.error().Message;
    auto next = client.Get(honest.Url("/fine"));
    ASSERT_TRUE(next.has_value()) << next.error().Message;
    EXPECT_EQ(next->Body, "fine");
  }
  EXPECT_EQ(liar.Connections(), 2);
}

using kwa::testing::FreePort;

TEST(HttpClient, RefusesAServerWhoseCertificateIsNotTrusted) {
  if (LookPath("openssl").empty()) GTEST_SKIP() << "openssl is not installed";
  kwa::testing::ScratchDir scratch;
  std::string key = scratch.Path() + "/key.pem", cert = scratch.Path() + "/cert.pem";
  auto made =
      platform::Run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert});
  ASSERT_TRUE(made && made->Ok());

  int port = FreePort();
  std::string port_text = std::to_string(port);
  std::string openssl = LookPath("openssl");
  std::vector<std::string> store = {openssl, "s_server", "-accept", "127.0.0.1:" + port_text,
                                    "-cert", cert,       "-key",    key,
                                    "-www",  "-quiet"};
  std::vector<char*> argv;
  for (auto& s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, openssl.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  struct Stop {
    pid_t pid;
    ~Stop() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } stop{pid};

  // Bounded wait (5 s) until the TLS server accepts connections.
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(up);

  HttpClient client(Agent());
  auto got = client.Get("https://127.0.0.1:" + port_text + "/");
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().Message.find("certificate"), std::string::npos) << got.error().Message;
}

}  // namespace
}  // namespace kwa::platform
