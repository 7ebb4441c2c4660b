#include "audit/sitespeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "audit/extended_detail.h"
#include "http_server.h"
#include "platform/files.h"
#include "platform/process.h"
#include "scoped_env.h"
#include "test_support.h"

namespace kwa::audit {
namespace {

using kwa::testing::FakeBin;
using kwa::testing::IsEmptyDir;
using kwa::testing::ScopedEnv;
using kwa::testing::ScratchDir;
using kwa::testing::Slurp;

std::string Fixture(const std::string& name) {
  return kwa::testing::ReadFixture("extended/" + name);
}

void ExpectMetrics(const SitespeedMetrics& m, const char* ttfb, const char* loaded,
                   const char* speedIndex, int64_t coach, const std::string& label) {
  EXPECT_EQ(m.TTFB, ttfb) << label;
  EXPECT_EQ(m.FullyLoaded, loaded) << label;
  EXPECT_EQ(m.SpeedIndex, speedIndex) << label;
  EXPECT_EQ(m.CoachScore, coach) << label;
}

TEST(SitespeedArguments, AddTheStorerAlwaysAndDebiansDriverWhenThere) {
  const std::vector<std::string> base = {"http://h/",
                                         "--outputFolder",
                                         "/t/ss_1",
                                         "--plugins.remove",
                                         "html,screenshot,assets,domains",
                                         "--browsertime.iterations",
                                         "1",
                                         "--silent",
                                         "--plugins.add",
                                         "analysisstorer"};
  EXPECT_EQ(detail::SitespeedArguments("http://h/", "/t/ss_1", {}), base);
  auto withDriver = base;
  withDriver.insert(withDriver.end(),
                    {"--browsertime.chrome.chromedriverPath", "/usr/bin/chromedriver",
                     "--browsertime.chrome.args", "no-sandbox", "--browsertime.headless", "true",
                     "--browsertime.xvfb", "false"});
  EXPECT_EQ(detail::SitespeedArguments("http://h/", "/t/ss_1", {kDebianChromedriver, "", false}),
            withDriver);
  // With a session the config file says how the browser runs: the command line must not
  // override it with headless mode.
  auto withSession = base;
  withSession.insert(withSession.end(),
                     {"--browsertime.chrome.chromedriverPath", "/usr/bin/chromedriver",
                      "--browsertime.chrome.args", "no-sandbox", "--config", "/t/s.json"});
  EXPECT_EQ(detail::SitespeedArguments("http://h/", "/t/ss_1", {kDebianChromedriver, "", false},
                                       "/t/s.json"),
            withSession);
}

TEST(SitespeedSessionConfig, HeadersAndCookiesOnAVirtualDisplay) {
  auto session = config::Session::FromFlags({"Authorization: Bearer t0k", "X-A: b:c"},
                                            {"sid=1", "lang=de"}, "");
  ASSERT_TRUE(session);
  EXPECT_EQ(detail::SitespeedSessionConfig(*session, 1234),
            R"({"browsertime":{"cookie":["sid=1","lang=de"],"headless":false,)"
            R"("requestheader":["Authorization:Bearer t0k","X-A:b:c"],"xvfb":true,)"
            R"("xvfbParams":{"display":1234}}})");
}

TEST(SitespeedSummary, ReadsTheOlderSummaryAndTodaysPageSummary) {
  struct Case {
    const char* label;
    std::string json;
    const char* ttfb;
    const char* loaded;
    const char* speedIndex;
    int64_t coach;
  } cases[] = {
      {"older summary, halves to even",
       R"({"statistics":{"timings":{"ttfb":{"median":123.4},"pageLoad":{"median":2047.5}},
           "coach":{"score":{"median":87.9}}}})",
       "123 ms", "2048 ms", "N/A", 87},
      {"a median of one half", R"({"statistics":{"timings":{"ttfb":{"median":0.5}}}})", "0 ms",
       "N/A", "N/A", -1},
      {"today's names",
       R"({"statistics":{"timings":{"ttfb":{"median":40},"fullyLoaded":{"median":297}},
           "coach":{"coachAdvice":{"advice":{"score":{"median":93}}}},
           "visualMetrics":{"SpeedIndex":{"median":1234.6}}}})",
       "40 ms", "297 ms", "1235 ms", 93},
      {"the older names win over today's",
       R"({"statistics":{"timings":{"pageLoad":{"median":1},"fullyLoaded":{"median":2}},
           "coach":{"score":{"median":5},"coachAdvice":{"advice":{"score":{"median":6}}}}}})",
       "N/A", "1 ms", "N/A", 5},
      {"values of the wrong kind",
       R"({"statistics":{"timings":{"ttfb":{"median":"12"},"pageLoad":[1]},
           "coach":{"score":{"median":null}}}})",
       "N/A", "N/A", "N/A", -1},
      {"no statistics", R"({"info":{}})", "N/A", "N/A", "N/A", -1},
      {"statistics not an object", R"({"statistics":[]})", "N/A", "N/A", "N/A", -1},
      {"not JSON", "<html>", "N/A", "N/A", "N/A", -1},
      {"the real 39.2.0 page summary", Fixture("sitespeed-39.2.0-browsertime.pageSummary.json"),
       "33 ms", "146 ms", "N/A", 93},
  };
  for (const auto& c : cases) {
    ExpectMetrics(detail::SitespeedFromSummary(c.json), c.ttfb, c.loaded, c.speedIndex, c.coach,
                  c.label);
  }
}

TEST(SitespeedSummary, FindsTheLastSummaryInWalkOrderElseTheLastPageSummary) {
  ScratchDir s;
  EXPECT_EQ(detail::FindSitespeedSummary(s.Path() + "/missing"), "");
  // Written out of walk order, so the last written is not the one that wins.
  std::string lastPage = s.Write("pages/b/data/browsertime.pageSummary.json", "{}");
  s.Write("pages/a/data/browsertime.pageSummary.json", "{}");
  s.Write("data/browsertime.summary-total.json", "{}");
  EXPECT_EQ(detail::FindSitespeedSummary(s.Path()), lastPage);
  std::string lastSummary = s.Write("b/c/browsertime.summary.json", "{}");
  s.Write("a/browsertime.summary.json", "{}");
  s.Write("b/d.json", "{}");
  EXPECT_EQ(detail::FindSitespeedSummary(s.Path()), lastSummary);
}

TEST(RunSitespeed, ReadsWhatTheToolLeftAndRemovesItsFolderOnEveryWayOut) {
  ScratchDir s;
  ScratchDir tmp;
  FakeBin bin(s);
  for (const char* tool : {"mkdir", "cat"}) bin.LinkReal(tool);
  std::string summary =
      s.Write("summary.json", Fixture("sitespeed-39.2.0-browsertime.pageSummary.json"));
  ScopedEnv path("PATH", bin.Path());
  ScopedEnv tmpdir("TMPDIR", tmp.Path());
  const BrowserSetup browser{kDebianChromedriver, "", true};

  auto missing = detail::RunSitespeedWith("http://h/", browser);
  EXPECT_EQ(missing.Run, ToolRun::Failed("sitespeed.io is not installed"));
  ExpectMetrics(missing.Found, "N/A", "N/A", "N/A", -1, "not installed");

  // Writes today's per-page summary into the folder it was given (its third argument).
  bin.AddScript("sitespeed.io", "printf '%s\\n' \"$@\" > '" + s.Path() + "/args'\n" +
                                    "printf '%s' \"$TMPDIR\" > '" + s.Path() + "/tmpdir'\n" +
                                    "mkdir -p \"$3/pages/h/data\" \"$TMPDIR/org.chromium.x\"\n" +
                                    "cat '" + summary +
                                    "' > \"$3/pages/h/data/browsertime.pageSummary.json\"\n"
                                    "exit 1");
  auto ran = detail::RunSitespeedWith("http://h/", browser);
  EXPECT_EQ(ran.Run, ToolRun::Ran()) << "the summary decides, not the exit status";
  ExpectMetrics(ran.Found, "33 ms", "146 ms", "N/A", 93, "fake run");
  std::string args = Slurp(s.Path() + "/args");
  std::string folder = args.substr(args.find("--outputFolder\n") + 15);
  folder = folder.substr(0, folder.find('\n'));
  EXPECT_EQ(folder.rfind(tmp.Path() + "/ss_", 0), 0u) << folder;
  EXPECT_EQ(Slurp(s.Path() + "/tmpdir").rfind(folder + "/", 0), 0u) << "browser temp not inside";
  EXPECT_TRUE(IsEmptyDir(tmp.Path()));

  bin.AddScript("sitespeed.io", "exit 0");
  auto nothing = detail::RunSitespeedWith("http://h/", browser);
  EXPECT_EQ(nothing.Run, ToolRun::Failed("no summary written"));
  ExpectMetrics(nothing.Found, "N/A", "N/A", "N/A", -1, "no output");
  bin.AddScript("sitespeed.io", "exit 1");
  EXPECT_EQ(detail::RunSitespeedWith("http://h/", browser).Run,
            ToolRun::Failed("no summary written (exit status 1)"));
  bin.AddScript(
      "sitespeed.io",
      "mkdir -p \"$3/p/data\"; echo 'not json' > \"$3/p/data/browsertime.pageSummary.json\"");
  EXPECT_EQ(detail::RunSitespeedWith("http://h/", browser).Run,
            ToolRun::Failed("unreadable summary"));
  EXPECT_TRUE(IsEmptyDir(tmp.Path()));

  // A session without a virtual display cannot reach the page: said, not measured.
  auto session = config::Session::FromFlags({"X-Api-Key: key-0123456789"}, {}, "");
  ASSERT_TRUE(session);
  EXPECT_EQ(detail::RunSitespeedWith("http://h/", browser, *session).Run,
            ToolRun::Failed(detail::kSitespeedNoSession));
  // With one, the session goes in a private config file that is gone after the run.
  bin.AddScript("Xvfb", "exit 0");
  bin.AddScript("sitespeed.io", "printf '%s\\n' \"$@\" > '" + s.Path() + "/args'\n" +
                                    "for a; do case $a in *.json) cat \"$a\" > '" + s.Path() +
                                    "/config'; /usr/bin/stat -c %a \"$a\" > '" + s.Path() +
                                    "/mode';; esac; done\n" + "mkdir -p \"$3/p/data\"; cat '" +
                                    summary + "' > \"$3/p/data/browsertime.pageSummary.json\"");
  EXPECT_EQ(detail::RunSitespeedWith("http://h/", browser, *session).Run, ToolRun::Ran());
  const std::string called = Slurp(s.Path() + "/args");
  EXPECT_EQ(called.find("0123456789"), std::string::npos) << called;
  EXPECT_EQ(called.find("--browsertime.headless"), std::string::npos) << called;
  EXPECT_NE(Slurp(s.Path() + "/config").find("\"X-Api-Key:key-0123456789\""), std::string::npos);
  EXPECT_EQ(Slurp(s.Path() + "/mode"), "600\n");
  EXPECT_TRUE(IsEmptyDir(tmp.Path())) << "the session file must go with the run";
}

TEST(CoachAdvice, ReadsTheAdviceBelowFullMarksFromTheRealCoachSummary) {
  // A real sitespeed.io 39.2.0 run of tests/fixtures/findings/site: the coach's page summary
  // lists 9 pieces of advice below 100 among its three categories.
  const auto advice =
      detail::CoachAdviceFromSummary(Fixture("sitespeed-39.2.0-coach.pageSummary.json"));
  ASSERT_EQ(advice.size(), 9u);
  auto byID = [&](const std::string& id) {
    auto it = std::find_if(advice.begin(), advice.end(),
                           [&](const CoachAdvice& a) { return a.ID == id; });
    return it == advice.end() ? CoachAdvice{} : *it;
  };
  EXPECT_EQ(
      byID("cacheHeaders"),
      (CoachAdvice{"cacheHeaders",
                   "Avoid extra requests by setting cache headers",
                   60,
                   {"http://127.0.0.1:8947/static/site.css", "http://127.0.0.1:8947/static/app.js",
                    "http://127.0.0.1:8947/static/logo.png", "http://127.0.0.1:8947/favicon.ico"},
                   "performance"}));
  EXPECT_EQ(byID("https"), (CoachAdvice{"https", "Serve your content securely", 0, {}, "privacy"}));
  EXPECT_EQ(byID("language").Category, "bestpractice");
  EXPECT_EQ(byID("language").Score, 0);
  EXPECT_EQ(byID("amp").ID, "") << "full marks are no advice";
  for (const auto& a : advice) EXPECT_LT(a.Score, 100) << a.ID;
}

TEST(CoachAdvice, OddSummariesGiveWhatTheyHold) {
  struct Case {
    const char* text;
    std::vector<CoachAdvice> want;
  } cases[] = {
      {"not json", {}},
      {R"({"advice":[]})", {}},
      {R"({"advice":{"p":{"adviceList":{"x":{"score":"50"}}}}})", {}},
      // The key names an advice without an id; a repeated address is named once.
      {R"({"advice":{"p":{"adviceList":{"x":{"score":99.5,"title":"T",
          "offending":["http://h/a.js?v=1","http://h/a.js?v=2",3,""]}}}}})",
       {{"x", "T", 99, {"http://h/a.js"}, "p"}}},
      {R"({"advice":{"p":{"adviceList":{"x":{"score":100}}},"q":{"adviceList":[]}}})", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::CoachAdviceFromSummary(c.text), c.want) << c.text;
  }
}

TEST(RunSitespeed, ReadsTheCoachAdviceBesideThePageSummary) {
  ScratchDir s;
  ScratchDir tmp;
  FakeBin bin(s);
  for (const char* tool : {"mkdir", "cat"}) bin.LinkReal(tool);
  std::string summary =
      s.Write("summary.json", Fixture("sitespeed-39.2.0-browsertime.pageSummary.json"));
  std::string coach = s.Write("coach.json", Fixture("sitespeed-39.2.0-coach.pageSummary.json"));
  ScopedEnv path("PATH", bin.Path());
  ScopedEnv tmpdir("TMPDIR", tmp.Path());
  const BrowserSetup browser{kDebianChromedriver, "", true};
  bin.AddScript("sitespeed.io",
                "mkdir -p \"$3/pages/h/data\" \"$3/pages/other/data\"\n"
                "cat '" +
                    summary +
                    "' > \"$3/pages/h/data/browsertime.pageSummary.json\"\n"
                    "cat '" +
                    coach + "' > \"$3/pages/h/data/coach.pageSummary.json\"\n");
  auto ran = detail::RunSitespeedWith("http://h/", browser);
  EXPECT_EQ(ran.Run, ToolRun::Ran());
  EXPECT_EQ(ran.Found.Advice.size(), 9u);
  // Without the coach's file the measurements stand and there is no advice.
  bin.AddScript("sitespeed.io", "mkdir -p \"$3/pages/h/data\"\ncat '" + summary +
                                    "' > \"$3/pages/h/data/browsertime.pageSummary.json\"\n");
  auto bare = detail::RunSitespeedWith("http://h/", browser);
  EXPECT_EQ(bare.Run, ToolRun::Ran());
  EXPECT_EQ(bare.Found.CoachScore, 93);
  EXPECT_TRUE(bare.Found.Advice.empty());
  EXPECT_TRUE(IsEmptyDir(tmp.Path()));
}

TEST(RunSitespeed, RealToolMeasuresALocalPage) {
  BrowserSetup browser = DetectBrowserSetup();
  if (platform::LookPath("sitespeed.io").empty() || browser.Chromedriver.empty()) {
    GTEST_SKIP() << "sitespeed.io or chromedriver not installed (scripts/setup.sh installs both)";
  }
  kwa::testing::TestServer server;
  server.Page("/", Fixture("site/index.html"));
  ScratchDir tmp;
  SitespeedMetrics m;
  {
    ScopedEnv tmpdir("TMPDIR", tmp.Path());
    auto run = RunSitespeed(server.Url("/"), config::Config{});
    EXPECT_EQ(run.Run, ToolRun::Ran()) << run.Run.Reason;
    m = run.Found;
  }
  EXPECT_TRUE(m.TTFB.ends_with(" ms")) << m.TTFB;
  EXPECT_TRUE(m.FullyLoaded.ends_with(" ms")) << m.FullyLoaded;
  EXPECT_GE(m.CoachScore, 0);
  EXPECT_LE(m.CoachScore, 100);
  // A page served over plain HTTP never has the coach's full marks for "https".
  EXPECT_TRUE(std::any_of(m.Advice.begin(), m.Advice.end(),
                          [](const CoachAdvice& a) { return a.ID == "https"; }));
  EXPECT_TRUE(IsEmptyDir(tmp.Path()));
}

}  // namespace
}  // namespace kwa::audit
