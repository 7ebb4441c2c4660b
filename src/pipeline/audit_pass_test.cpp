#include "pipeline/audit_pass.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "http_server.h"
#include "journal/journal.h"
#include "journal/record_json.h"
#include "platform/console.h"
#include "scoped_env.h"
#include "test_support.h"

namespace kwa::pipeline {
namespace {

using kwa::testing::CountOf;
using kwa::testing::FakeBin;
using kwa::testing::IsEmptyDir;
using kwa::testing::ScopedEnv;
using kwa::testing::ScratchDir;
using kwa::testing::Slurp;
using kwa::testing::TestRequest;
using kwa::testing::TestResponse;
using kwa::testing::TestServer;
using namespace std::chrono_literals;

std::string Fixture(const std::string& name) {
  return kwa::testing::ReadFixture("extended/" + name);
}

/// Stand-ins for every extended tool, each appending what it does to one log. The ZAP scan
/// ends only once the last page's sitespeed.io run has happened (or after 10 s), so a scan that
/// did not run beside the page loop shows as "zap gave up" in the log.
class AuditPassTest : public ::testing::Test {
 protected:
  AuditPassTest() : bin_(scratch_) {
    for (const char* tool : {"cat", "sleep", "mkdir"}) bin_.LinkReal(tool);
    log_ = scratch_.Path() + "/log";
    const std::string zap = scratch_.Write("zap.json", Fixture("zap-report.json"));
    const std::string siteone = scratch_.Write("siteone.json", Fixture("siteone-output.json"));
    const std::string axe = scratch_.Write("axe.json", Fixture("axe-stdout.json"));
    const std::string pa11y = scratch_.Write("pa11y.json", Fixture("pa11y-reporter-json.json"));
    const std::string summary =
        scratch_.Write("ss.json", Fixture("sitespeed-39.2.0-browsertime.pageSummary.json"));
    const std::string lastPage = scratch_.Path() + "/last-page-done";
    const std::string log = " >> '" + log_ + "'\n";
    bin_.AddScript("docker",
                   "case \"$*\" in\n"
                   "*zap-baseline.py*)\n"
                   "  echo zap start" +
                       log +
                       "  for a in \"$@\"; do case \"$a\" in *:/zap/wrk/:rw) "
                       "dir=${a%:/zap/wrk/:rw};; esac; done\n"
                       "  i=0; while [ ! -e '" +
                       lastPage +
                       "' ]; do\n"
                       "    i=$((i+1)); if [ $i -gt 100 ]; then echo zap gave up" +
                       log +
                       "      break; fi; sleep 0.1; done\n"
                       "  cat '" +
                       zap +
                       "' > \"$dir/report.json\"\n"
                       "  echo zap end" +
                       log +
                       "  ;;\n"
                       "*) echo siteone" +
                       log + "  cat '" + siteone +
                       "' ;;\n"
                       "esac");
    bin_.AddScript("axe", "echo axe $1" + log + "cat '" + axe + "'");
    bin_.AddScript("pa11y", "echo pa11y $1" + log + "cat '" + pa11y + "'; exit 2");
    bin_.AddScript("sitespeed.io", "echo sitespeed $1" + log + "mkdir -p \"$3/pages/x/data\"\n" +
                                       "cat '" + summary +
                                       "' > \"$3/pages/x/data/browsertime.pageSummary.json\"\n" +
                                       "case $1 in *3) : > '" + lastPage + "';; esac");
    observatory_.Handle("/api/v2/scan", [](const TestRequest&) {
      return TestResponse{200, R"({"grade":"B","score":70})", "application/json", {}};
    });
    cfg_.BaseURL = "http://site.test";
    cfg_.Domain = "site.test";
    cfg_.ObservatoryURL = observatory_.Url();
    cfg_.ZAPImage = "zaproxy/zap-stable";
    cfg_.SiteOneImage = "siteone-crawler:latest";
    pages_.URLs = {"http://site.test/p1", "http://site.test/p2", "http://site.test/p3"};
  }

  AuditPass Run(const std::string& skip, journal::RunJournal* journal = nullptr,
                std::chrono::milliseconds pause = 50ms, const PageDone& afterPage = {}) {
    ScopedEnv path("PATH", bin_.Path());
    ScopedEnv tmpdir("TMPDIR", tmp_.Path());
    console::Capture capture;
    AuditPass pass = RunAuditPass(cfg_, pages_, skip, pause, journal, afterPage);
    out_ = capture.Text();
    return pass;
  }
  std::string Log() const { return Slurp(log_); }

  ScratchDir scratch_, tmp_;
  FakeBin bin_;
  std::string log_, out_;
  TestServer observatory_;
  config::Config cfg_;
  DiscoveryOutcome pages_;
};

TEST_F(AuditPassTest, BackgroundScansRunBesideThePageLoopAndArePresentWhenItReturns) {
  AuditPass pass = Run("");

  // The scan was running while the pages were audited, and the pass waited for it.
  std::string log = Log();
  EXPECT_EQ(CountOf(log, "zap gave up"), 0u) << log;
  size_t zapStart = log.find("zap start"), zapEnd = log.find("zap end");
  ASSERT_NE(zapEnd, std::string::npos) << log;
  EXPECT_LT(zapStart, log.find("sitespeed http://site.test/p3")) << log;
  EXPECT_GT(zapEnd, log.find("axe http://site.test/p1")) << log;
  EXPECT_EQ(CountOf(log, "siteone"), 1u);

  ASSERT_EQ(pass.SiteData.ZAP.Alerts.size(), 3u);
  EXPECT_EQ(pass.SiteData.ZAP.Alerts[0].Count, 3);
  EXPECT_EQ(pass.SiteData.SiteOne.TotalURLs, 6);
  EXPECT_EQ(pass.SiteData.SiteOne.BrokenLinks, 2);
  EXPECT_EQ(pass.SiteData.Observatory.Grade, "B");

  ASSERT_EQ(pass.Results.size(), 3u);
  for (const auto& r : pass.Results) {
    EXPECT_EQ(r.AxeViolations.size(), 6u) << r.URL;
    EXPECT_EQ(r.Pa11yIssues.size(), 2u) << r.URL;
    EXPECT_EQ(r.Sitespeed.TTFB, "33 ms") << r.URL;
    EXPECT_EQ(r.AxeRun, audit::ToolRun::Ran()) << r.URL;
    EXPECT_EQ(r.Pa11yRun, audit::ToolRun::Ran()) << r.URL;
    EXPECT_EQ(r.SitespeedRun, audit::ToolRun::Ran()) << r.URL;
    EXPECT_EQ(r.ObservatoryGrade, "B");
    EXPECT_EQ(r.ObservatoryScore, "70");
  }
  // Per page: axe and pa11y (side by side), then sitespeed.io.
  EXPECT_LT(log.find("axe http://site.test/p2"), log.find("sitespeed http://site.test/p2"));
  EXPECT_LT(log.find("pa11y http://site.test/p2"), log.find("sitespeed http://site.test/p2"));

  // The Observatory comes first, on the main thread; the tasks' lines come after it, whole.
  size_t grade = out_.find("[OK]   Observatory grade: B (70)\n");
  ASSERT_NE(grade, std::string::npos) << out_;
  EXPECT_LT(out_.find("[INFO] Running Mozilla Observatory...\n"), grade);
  EXPECT_GT(out_.find("\n[INFO] Starting OWASP ZAP baseline scan (background)...\n"), grade);
  EXPECT_GT(out_.find("\n[INFO] Starting SiteOne Crawler (background)...\n"), grade);
  EXPECT_LT(grade, out_.find("  [1/3] \033[1mhttp://site.test/p1\033[0m \033[2m· "));
  EXPECT_TRUE(IsEmptyDir(tmp_.Path())) << "scratch folders left behind";
}

TEST_F(AuditPassTest, SkippedToolsLeaveTheirPlacesAsTheyWere) {
  AuditPass pass = Run(" Observatory, ZAP ,siteone,axe,PA11Y,sitespeed,lighthouse,");
  EXPECT_EQ(Log(), "") << "a skipped tool ran";
  EXPECT_EQ(observatory_.Requests().size(), 0u);
  for (const char* line : {"Observatory", "Starting OWASP ZAP", "Starting SiteOne"}) {
    EXPECT_EQ(out_.find(line), std::string::npos) << line;
  }
  EXPECT_TRUE(pass.SiteData.Observatory.Grade.empty());
  // Skipped scans say so rather than reading as clean results.
  EXPECT_EQ(pass.SiteData.ZAP.Error, "skipped (--skip)");
  EXPECT_TRUE(pass.SiteData.ZAP.Alerts.empty());
  EXPECT_EQ(pass.SiteData.SiteOne.Error, "skipped (--skip)");
  EXPECT_EQ(pass.SiteData.SiteOne.TotalURLs, 0);
  ASSERT_EQ(pass.Results.size(), 3u);  // "lighthouse" is no tool that can be skipped
  for (const auto& r : pass.Results) {
    EXPECT_TRUE(r.AxeViolations.empty());
    EXPECT_TRUE(r.Pa11yIssues.empty());
    EXPECT_EQ(r.Sitespeed.TTFB, "");
    EXPECT_EQ(r.Sitespeed.CoachScore, 0);
    for (const auto* run : {&r.AxeRun, &r.Pa11yRun, &r.SitespeedRun}) {
      EXPECT_EQ(*run, audit::ToolRun::Skipped("--skip"));
    }
    EXPECT_EQ(r.ObservatoryGrade, "");
    EXPECT_EQ(r.ObservatoryScore, "");
  }
}

TEST_F(AuditPassTest, WithoutDockerZAPIsNotStartedAndSiteOneRunsOnlyNatively) {
  std::filesystem::remove(bin_.Path() + "/docker");
  int port;
  {
    TestServer gone;
    port = gone.Port();
  }
  cfg_.ObservatoryURL = "http://127.0.0.1:" + std::to_string(port);
  pages_.URLs = {"http://site.test/p1"};
  AuditPass pass = Run("axe,pa11y,sitespeed");

  // A failed scan is a warning with its reason, never an "[OK]" line.
  EXPECT_EQ(out_.find("[OK]   Observatory"), std::string::npos) << out_;
  EXPECT_FALSE(pass.SiteData.Observatory.Error.empty());
  EXPECT_NE(out_.find("Observatory grade not measured: " + pass.SiteData.Observatory.Error),
            std::string::npos)
      << out_;
  EXPECT_EQ(pass.Results.at(0).ObservatoryGrade, "N/A");
  // Neither scan can run: neither is announced, and each says why instead of reading clean.
  for (const char* line : {"Starting OWASP ZAP", "Starting SiteOne"}) {
    EXPECT_EQ(out_.find(line), std::string::npos) << line << "\n" << out_;
  }
  EXPECT_EQ(pass.SiteData.ZAP.Error, "Docker not found");
  EXPECT_EQ(pass.SiteData.SiteOne.Error, "Docker not found and no siteone-crawler on PATH");
  // The console says why in the reports' words.
  EXPECT_NE(out_.find("ZAP scan gave no result: Docker not found\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("SiteOne Crawler gave no result: Docker not found and no siteone-crawler "
                      "on PATH\n"),
            std::string::npos)
      << out_;

  // With the crawler's own program installed, the crawl runs without Docker; ZAP still cannot.
  const std::string siteone = scratch_.Write("native.json", Fixture("siteone-output.json"));
  bin_.AddScript("siteone-crawler", "echo siteone native >> '" + log_ + "'\ncat '" + siteone + "'");
  pass = Run("axe,pa11y,sitespeed");
  EXPECT_EQ(out_.find("Starting OWASP ZAP"), std::string::npos) << out_;
  EXPECT_NE(out_.find("[INFO] Starting SiteOne Crawler (background)...\n"), std::string::npos);
  EXPECT_EQ(pass.SiteData.ZAP.Error, "Docker not found");
  EXPECT_EQ(pass.SiteData.SiteOne.Error, "");
  EXPECT_EQ(pass.SiteData.SiteOne.TotalURLs, 6);
  EXPECT_EQ(Log(), "siteone native\n");
}

audit::AuditResult FinishedPage(const std::string& url) {
  audit::AuditResult page;
  page.URL = url;
  page.SafeName = "site_test_p2";
  page.Lighthouse.Performance = 0.42;
  page.Lighthouse.Audited = true;
  page.ObservatoryGrade = "A";
  return page;
}

TEST_F(AuditPassTest, FinishedPagesAreTakenFromTheJournalAndTheRestRecordedInIt) {
  const std::string dir = scratch_.Path() + "/report";
  // The pass's list is the slice from position 10 of a longer list; its second page is done.
  journal::RunJournal journal(dir, 10, {{1, FinishedPage("http://site.test/p2")}}, std::nullopt);
  AuditPass pass = Run("", &journal);

  const std::string log = Log();
  EXPECT_EQ(log.find("http://site.test/p2"), std::string::npos) << "audited again:\n" << log;
  EXPECT_NE(log.find("axe http://site.test/p3"), std::string::npos) << log;
  EXPECT_EQ(out_.find("/3] \033[1mhttp://site.test/p2"), std::string::npos) << out_;
  // Pages in list order, the finished one as it was.
  ASSERT_EQ(pass.Results.size(), 3u);
  EXPECT_EQ(pass.Results[0].URL, "http://site.test/p1");
  EXPECT_EQ(pass.Results[1].Lighthouse.Performance, audit::Score(0.42));
  EXPECT_EQ(pass.Results[1].ObservatoryGrade, "A");
  EXPECT_EQ(pass.Results[2].URL, "http://site.test/p3");
  EXPECT_EQ(pass.Results[2].ObservatoryGrade, "B");

  // The new pages' whole records, at their places in the whole list, and the site checks.
  EXPECT_FALSE(std::filesystem::exists(dir + "/journal/pages/000012.json"));
  auto p3 = journal::ParsePage(Slurp(dir + "/journal/pages/000013.json"));
  ASSERT_TRUE(p3.has_value());
  EXPECT_EQ(p3->Position, 12u);
  EXPECT_EQ(p3->Page.URL, "http://site.test/p3");
  EXPECT_EQ(p3->Page.AxeViolations.size(), 6u);
  EXPECT_EQ(p3->Page.Sitespeed.TTFB, "33 ms");
  EXPECT_TRUE(std::filesystem::exists(dir + "/journal/pages/000011.json"));
  auto site = journal::ParseObject(Slurp(dir + "/journal/site.json"));
  ASSERT_TRUE(site.has_value());
  auto checks = journal::SiteFromJson((*site)["site"]);
  ASSERT_TRUE(checks.has_value());
  EXPECT_EQ(checks->ZAP.Alerts.size(), 3u);
  EXPECT_EQ(checks->SiteOne.TotalURLs, 6);
  EXPECT_EQ(checks->Observatory.Grade, "B");
}

TEST_F(AuditPassTest, SiteChecksTheJournalKnowsAreNotRunAgainNorRecorded) {
  const std::string dir = scratch_.Path() + "/report";
  audit::SiteAuditData known;
  known.Observatory = {"C", "55", ""};
  known.ZAP.Error = "run in shard 1 of 3";
  journal::RunJournal journal(dir, 0, {}, known);
  AuditPass pass = Run("", &journal);

  EXPECT_EQ(observatory_.Requests().size(), 0u);
  EXPECT_EQ(Log().find("zap"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("siteone"), std::string::npos) << Log();
  EXPECT_EQ(pass.SiteData.Observatory.Grade, "C");
  EXPECT_EQ(pass.SiteData.ZAP.Error, "run in shard 1 of 3");
  ASSERT_EQ(pass.Results.size(), 3u);
  EXPECT_EQ(pass.Results[0].ObservatoryGrade, "C");
  EXPECT_EQ(pass.Results[0].ObservatoryScore, "55");
  EXPECT_FALSE(std::filesystem::exists(dir + "/journal/site.json"));
}

/// The log's lines.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// Seconds since the epoch, as `date +%s.%N` writes them into the log.
double Now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST_F(AuditPassTest, EachPageIsPrintedInThePauseAfterItAndNeverDuringAMeasurement) {
  // Lighthouse and sitespeed.io note when they start and end; the stand-in printer (the hook)
  // notes when it prints. Each case is a print longer than the pause and one shorter.
  const std::string stamp = " $(date +%s.%N)";
  bin_.LinkReal("date");
  bin_.AddScript("lighthouse", "echo lighthouse-start $1" + stamp + " >> '" + log_ +
                                   "'\nsleep 0.1\necho lighthouse-end $1 >> '" + log_ +
                                   "'\nexit 1");
  bin_.AddScript("sitespeed.io", "echo sitespeed-start $1 >> '" + log_ +
                                     "'\nsleep 0.1\necho sitespeed-end $1 >> '" + log_ + "'");
  const struct {
    std::chrono::milliseconds pause, print;
  } cases[] = {{100ms, 600ms}, {600ms, 100ms}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pause.count());
    std::filesystem::remove(log_);
    std::vector<std::string> printed;
    auto print = [&](const audit::AuditResult& r) {
      std::ofstream(log_, std::ios::app)
          << "print-start " << r.URL << " " << std::fixed << Now() << "\n";
      std::this_thread::sleep_for(c.print);
      std::ofstream(log_, std::ios::app) << "print-end " << r.URL << "\n";
      printed.push_back(r.URL);
    };
    AuditPass pass = Run("observatory,zap,siteone,axe,pa11y", nullptr, c.pause, print);
    ASSERT_EQ(pass.Results.size(), 3u);
    EXPECT_EQ(printed, pages_.URLs) << "each page once, the last one too, in page order";

    // Nothing is printed while a page is measured, and each print follows its own page.
    const auto lines = LinesOf(Log());
    std::string measuring;
    double printStart = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::istringstream words(lines[i]);
      std::string what, url;
      double at = 0;
      words >> what >> url >> at;
      if (what.ends_with("-start") && what != "print-start") {
        EXPECT_EQ(measuring, "") << "overlap at line " << i << "\n" << Log();
        measuring = what;
      } else if (what.ends_with("-end") && what != "print-end") {
        measuring.clear();
      } else if (what == "print-start") {
        EXPECT_EQ(measuring, "") << "printing during a measurement\n" << Log();
        EXPECT_EQ(lines.at(i - 1), "sitespeed-end " + url) << "printed before its page ended";
        printStart = at;
      }
      // The next page waits for the print and for the whole pause, whichever is longer.
      if (what == "lighthouse-start" && printStart > 0) {
        EXPECT_EQ(lines.at(i - 1).rfind("print-end ", 0), 0u) << Log();
        EXPECT_GE(at - printStart,
                  std::chrono::duration<double>(std::max(c.pause, c.print)).count() - 0.01)
            << Log();
      }
    }
    EXPECT_EQ(CountOf(Log(), "print-start"), 3u);
  }
}

TEST_F(AuditPassTest, AxeAndPa11yOfAPageRunSideBySide) {
  // Each stand-in waits (up to 10 s) for the other to have started before it answers: run one
  // after the other, the first would give up.
  const std::string marks = scratch_.Path() + "/";
  auto waitFor = [&](const char* me, const char* other) {
    return std::string("page=${1##*/}\n: > '") + marks + me + "-'\"$page\"\ni=0; while [ ! -e '" +
           marks + other + "-'\"$page\" ]; do i=$((i+1)); if [ $i -gt 200 ]; then echo " + me +
           " gave up >> '" + log_ + "'; break; fi; sleep 0.05; done\n";
  };
  const std::string axe = scratch_.Write("axe2.json", Fixture("axe-stdout.json"));
  const std::string pa11y = scratch_.Write("pa11y2.json", Fixture("pa11y-reporter-json.json"));
  bin_.AddScript("axe",
                 waitFor("axe", "pa11y") + "echo axe $1 >> '" + log_ + "'\ncat '" + axe + "'");
  bin_.AddScript("pa11y", waitFor("pa11y", "axe") + "echo pa11y $1 >> '" + log_ + "'\ncat '" +
                              pa11y + "'; exit 2");
  pages_.URLs = {"http://site.test/p1", "http://site.test/p2"};
  AuditPass pass = Run("observatory,zap,siteone");
  const std::string log = Log();
  EXPECT_EQ(log.find("gave up"), std::string::npos) << log;
  ASSERT_EQ(pass.Results.size(), 2u);
  for (const auto& r : pass.Results) {
    EXPECT_EQ(r.AxeRun, audit::ToolRun::Ran()) << r.URL;
    EXPECT_EQ(r.AxeViolations.size(), 6u) << r.URL;
    EXPECT_EQ(r.Pa11yRun, audit::ToolRun::Ran()) << r.URL;
    EXPECT_EQ(r.Pa11yIssues.size(), 2u) << r.URL;
    // Both are done before sitespeed.io measures the page.
    const size_t sitespeed = log.find("sitespeed " + r.URL);
    EXPECT_LT(log.find("axe " + r.URL), sitespeed) << log;
    EXPECT_LT(log.find("pa11y " + r.URL), sitespeed) << log;
  }
  EXPECT_TRUE(IsEmptyDir(tmp_.Path())) << "scratch folders left behind";
}

}  // namespace
}  // namespace kwa::pipeline
