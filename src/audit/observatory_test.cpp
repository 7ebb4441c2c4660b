#include "audit/observatory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "http_server.h"

namespace kwa::audit {
namespace {

using kwa::testing::TestRequest;
using kwa::testing::TestResponse;
using kwa::testing::TestServer;
using namespace std::chrono_literals;

constexpr ObservatoryTiming kFast{2000ms, 20ms, 2000ms};

TestResponse Json(const std::string& body, int status = 200) {
  return {status, body, "application/json", {}};
}

class ObservatoryTest : public ::testing::Test {
 protected:
  ObservatoryResult Run(const std::string& domain = "site.test",
                        const ObservatoryTiming& timing = kFast) {
    config::Config cfg;
    cfg.ObservatoryURL = server_.Url("/");  // a trailing "/" must not double up
    return RunObservatory(domain, cfg, timing);
  }
  int Hits(const std::string& method, const std::string& path) const {
    int n = 0;
    for (const auto& r : server_.Requests()) n += r.Method == method && r.Path == path;
    return n;
  }
  TestServer server_;
};

void ExpectResult(const ObservatoryResult& r, const char* grade, const char* score,
                  const std::string& error) {
  EXPECT_EQ(r.Grade, grade);
  EXPECT_EQ(r.Score, score);
  EXPECT_EQ(r.Error, error);
}

TEST_F(ObservatoryTest, TheScanAnswerIsTheResult) {
  struct Case {
    std::string answer;
    int status;
    const char* grade;
    const char* score;
    const char* error;
  } cases[] = {
      {R"({"grade":"B","score":70,"status_code":200,"tests_passed":8,"tests_failed":2})", 200, "B",
       "70", ""},
      {R"({"grade":"A","score":72.5})", 200, "A", "72", ""},
      {R"({"grade":"A","score":73.5})", 200, "A", "74", ""},
      {R"({"grade":null,"score":"70"})", 200, "", "N/A", ""},
      {R"({"error":"invalid-hostname","message":"Cannot scan an IP address"})", 422, "N/A", "N/A",
       "invalid-hostname: Cannot scan an IP address"},
      {R"({"error":"site-down","message":""})", 400, "N/A", "N/A", "site-down"},
      {R"({"error":"scan-failed","message":3})", 500, "N/A", "N/A", "scan-failed"},
      {R"({"error":"","grade":"C","score":50})", 200, "C", "50", ""},
      // Past 100 with bonus points; beyond any score the service gives, no score.
      {R"({"grade":"A+","score":135})", 200, "A+", "135", ""},
      {R"({"grade":"A","score":1e300})", 200, "A", "N/A", ""},
      {R"({"grade":"F","score":-5})", 200, "F", "N/A", ""},
  };
  for (const auto& c : cases) {
    server_.Handle("/api/v2/scan", [&c](const TestRequest&) { return Json(c.answer, c.status); });
    ObservatoryResult r = Run();
    SCOPED_TRACE(c.answer);
    ExpectResult(r, c.grade, c.score, c.error);
  }
  EXPECT_EQ(Hits("GET", "/api/v1/analyze") + Hits("POST", "/api/v1/analyze"), 0);
  const TestRequest first = server_.Requests().front();
  EXPECT_EQ(first.Method, "POST");
  EXPECT_EQ(first.Query, "host=site.test");
}

TEST_F(ObservatoryTest, ADomainWithAPortGoesIntoTheQueryUnchanged) {
  server_.Handle("/api/v2/scan", [](const TestRequest&) { return Json(R"({"grade":"F"})"); });
  EXPECT_EQ(Run("site.test:8443").Grade, "F");
  EXPECT_EQ(server_.Requests().front().Query, "host=site.test:8443");
}

/// The older service: v2 is unknown to it (404) or answered with a page, and the analysis
/// finishes on the third poll.
TEST_F(ObservatoryTest, AServiceWithoutTheScanApiGetsTheOlderExchange) {
  for (bool htmlInsteadOf404 : {false, true}) {
    TestServer server;
    if (htmlInsteadOf404) {
      server.Page("/api/v2/scan", "<html><body>Welcome</body></html>");
    }
    std::atomic<int> polls{0};
    server.Handle("/api/v1/analyze", [&polls](const TestRequest& req) {
      if (req.Method == "POST") return Json(R"({"state":"PENDING"})");
      if (++polls < 3) return Json(R"({"state":"RUNNING","grade":"X"})");
      return Json(R"({"state":"FINISHED","grade":"B","score":70})");
    });
    config::Config cfg;
    cfg.ObservatoryURL = server.Url();
    auto started = std::chrono::steady_clock::now();
    ObservatoryResult r = RunObservatory("site.test", cfg, kFast);
    auto took = std::chrono::steady_clock::now() - started;

    SCOPED_TRACE(htmlInsteadOf404 ? "html answer" : "404");
    ExpectResult(r, "B", "70", "");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u);  // the scan, the start, three polls
    EXPECT_EQ(requests[1].Method, "POST");
    EXPECT_EQ(requests[1].Query, "host=site.test");
    EXPECT_EQ(requests[1].Body, "hidden=true");
    EXPECT_EQ(requests[1].Headers["Content-Type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[4].Method, "GET");
    EXPECT_GE(took, 2 * kFast.Pause);  // two pauses, none after the finished answer
  }
}

TEST_F(ObservatoryTest, PollingEndsAtTheWindowOrAtOnceOnAPageThatIsNoJson) {
  server_.Handle("/api/v1/analyze",
                 [](const TestRequest&) { return Json(R"({"state":"RUNNING"})"); });
  const ObservatoryTiming shortWindow{300ms, 100ms, 2000ms};
  ExpectResult(Run("site.test", shortWindow), "N/A", "N/A",
               "timeout waiting for Observatory result");
  int polls = Hits("GET", "/api/v1/analyze");
  EXPECT_GE(polls, 2);
  EXPECT_LE(polls, 4);  // one at once, then one after each pause inside the window

  TestServer errorPage;
  errorPage.Handle("/api/v1/analyze", [](const TestRequest&) {
    return TestResponse{502, "<html><h1>502 Bad Gateway</h1></html>", "text/html", {}};
  });
  config::Config cfg;
  cfg.ObservatoryURL = errorPage.Url();
  auto started = std::chrono::steady_clock::now();
  ExpectResult(RunObservatory("site.test", cfg, {30s, 3s, 2s}), "N/A", "N/A",
               "timeout waiting for Observatory result");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "waited for the window";
  EXPECT_EQ(errorPage.Hits("/api/v1/analyze"), 2);  // the start and one poll
}

TEST_F(ObservatoryTest, NoAnswerGivesTheClientsOwnError) {
  // A slow service: the answer comes after the request's time limit.
  server_.Handle("/api/v2/scan", [](const TestRequest&) {
    std::this_thread::sleep_for(800ms);
    return Json(R"({"grade":"A"})");
  });
  ObservatoryResult slow = Run("site.test", {2s, 20ms, 200ms});
  EXPECT_EQ(slow.Grade, "N/A");
  EXPECT_EQ(slow.Score, "N/A");
  EXPECT_NE(slow.Error.find("timed out"), std::string::npos) << slow.Error;

  // Nobody listens.
  int port;
  {
    TestServer gone;
    port = gone.Port();
  }
  config::Config cfg;
  cfg.ObservatoryURL = "http://127.0.0.1:" + std::to_string(port);
  ObservatoryResult down = RunObservatory("site.test", cfg, kFast);
  EXPECT_EQ(down.Grade, "N/A");
  EXPECT_NE(down.Error.find("/api/v2/scan?host=site.test"), std::string::npos) << down.Error;
}

TEST(ObservatoryReportURL, PointsAtTheCurrentPublicResultPage) {
  EXPECT_EQ(ObservatoryReportURL("site.test"),
            "https://developer.mozilla.org/en-US/observatory/analyze?host=site.test");
}

}  // namespace
}  // namespace kwa::audit
