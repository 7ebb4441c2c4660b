// Gates that fail closed, end to end: what was never measured does not pass a budget or a
// comparison, a site that was not audited ends the run with status 3, unlike runs are not
// compared, and shards and their merge check the budget where it can be checked. A site on
// 127.0.0.1 with a home page and a members page; a stand-in Lighthouse gives each page a
// report of its own, and the members page the login page's once the file `login` exists.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "fake_browser.h"
#include "free_port.h"
#include "http_server.h"
#include "junit_reader.h"
#include "report_support.h"
#include "started_program.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr const char* kSkipAll = "observatory,zap,siteone,axe,pa11y,sitespeed";

/// Everything from `heading` up to the next "## " heading.
std::string Section(const std::string& doc, const std::string& heading) {
  size_t start = doc.find(heading);
  if (start == std::string::npos) return "<missing " + heading + ">";
  size_t end = doc.find("\n## ", start + heading.size());
  return doc.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

class Gates : public ::testing::Test {
 protected:
  Gates() : fakes_(scratch_) {
    for (const char* path : {"/", "/members", "/login"}) {
      site_.Page(path, std::string("<html><head><title>Page</title></head><body>") + path +
                           "</body></html>");
    }
    site_.Page("/sitemap.xml",
               "<?xml version=\"1.0\"?><urlset "
               "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"><url><loc>" +
                   site_.Url("/") + "</loc></url><url><loc>" + site_.Url("/members") +
                   "</loc></url></urlset>",
               "application/xml");
    Json report = Json::parse(ReadFixture("lighthouse/about-page.report.json"));
    auto write = [&](const char* name, double perf, const std::string& finalUrl) {
      report["categories"]["performance"]["score"] = perf;
      report["finalDisplayedUrl"] = report["finalUrl"] = finalUrl;
      return scratch_.Write(name, report.dump());
    };
    const std::string home = write("home.json", 0.9, site_.Url("/"));
    const std::string members = write("members.json", 0.4, site_.Url("/members"));
    // The login page scores well: taken for the members page, it would lift every average.
    const std::string login = write("login.json", 1.0, site_.Url("/login?next=%2Fmembers"));
    fakes_.AddScript("lighthouse",
                     "[ \"$1\" = --version ] && { echo 12.8.2; exit 0; }\n"
                     "for a; do case \"$a\" in --output-path=*) out=${a#--output-path=};; "
                     "http://*) url=$a;; esac; done\n"
                     "case \"$url\" in\n"
                     "  '" +
                         site_.Url("/") + "') report='" + home +
                         "';;\n"
                         "  '" +
                         site_.Url("/members") + "') report='" + members + "'; [ -e '" +
                         scratch_.Path() + "/login' ] && report='" + login +
                         "';;\n"
                         "  *) echo 'cannot reach' >&2; exit 1;;\n"
                         "esac\n"
                         "cat \"$report\" > \"$out.report.json\"\n"
                         "echo '<p>page report</p>' > \"$out.report.html\"\n");
    fakes_.AddFailing({"axe", "pa11y", "sitespeed.io", "docker", "wget"});
    fakes_.AddScript("google-chrome", "exit 1");  // no PDF: not what is tested here
    env_["PATH"] = fakes_.SearchPath();
    fs::create_directories(tmp_);
    env_["TMPDIR"] = tmp_;
    fs::create_directories(work_);
  }

  ProgramRun Run(std::vector<std::string> args, const std::string& cwd = "") const {
    return RunBinary({std::move(args), cwd.empty() ? work_ : cwd, env_, {}});
  }

  std::string Budget(const std::string& name, const std::string& text) const {
    return scratch_.Write(name, text);
  }

  /// The one report folder of the site under `root`'s lighthouse-reports, given an older
  /// start time so that the next run, even in the same second, finds it as an earlier run.
  std::string AgeOnlyFolder() const {
    auto dirs = Folders(work_ + "/lighthouse-reports");
    EXPECT_EQ(dirs.size(), 1u);
    if (dirs.empty()) return "";
    const std::string name = fs::path(dirs[0]).filename().string();
    const std::string older = work_ + "/lighthouse-reports/" +
                              name.substr(0, name.rfind('_', name.rfind('_') - 1)) +
                              "_20000101_000000";
    fs::rename(dirs[0], older);
    return older;
  }

  TestServer site_;
  ScratchDir scratch_;
  FakeBin fakes_;
  std::map<std::string, std::string> env_;
  const std::string tmp_ = scratch_.Path() + "/tmp";
  const std::string work_ = scratch_.Path() + "/work";
};

TEST_F(Gates, ASiteNotAuditedEndsTheRunWithStatusThreeAndFailsItsJUnit) {
  const std::string dead = "http://127.0.0.1:" + std::to_string(FreePort());
  const std::string budget = Budget("b.json", R"([
    {"match": "/members$", "minScore": {"performance": 90}},
    {"maxAxe": {"total": 0}, "allowMissing": true}])");
  // The first site fails its budget (status 2); the other two were not audited: 3 wins.
  ProgramRun run = Run({site_.Url(), dead, "not-a-url", "--budget", budget, "--skip", kSkipAll});
  ASSERT_EQ(run.Status, 3) << run.Out << run.Err;
  EXPECT_EQ(run.Out.find("All audits complete"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("Not audited: 2 site(s)\n     " + dead +
                         ": Lighthouse could audit none of its 1 page(s): is the site reachable?\n"
                         "     not-a-url: invalid URL."),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("[ERR]  Budget failed: the site was not audited (Lighthouse could "
                         "audit none of its 1 page(s)"),
            std::string::npos)
      << run.Out;

  // The unreachable site has a report folder: its junit.xml fails though every limit of the
  // budget allowed missing values there.
  std::string deadDir;
  for (const auto& d : Folders(work_ + "/lighthouse-reports")) {
    if (d.find(dead.substr(7)) != std::string::npos) deadDir = d;
  }
  ASSERT_FALSE(deadDir.empty());
  auto junit = ReadJUnit(deadDir + "/junit.xml");
  ASSERT_TRUE(junit) << junit.error().Message;
  EXPECT_EQ((*junit)["failures"], 1);
  EXPECT_EQ((*junit)["suites"][0]["cases"][0]["classname"], "site");
  EXPECT_EQ((*junit)["suites"][0]["cases"][0]["name"], "audited");
  EXPECT_NE(Slurp(deadDir + "/summary.md").find("the site was not audited"), std::string::npos);

  // The address that is none has no folder: its test suite is in the working folder.
  auto here = ReadJUnit(work_ + "/junit.xml");
  ASSERT_TRUE(here) << here.error().Message;
  ASSERT_EQ((*here)["suites"].size(), 1u);
  EXPECT_EQ((*here)["suites"][0]["name"], "not-a-url");
  EXPECT_EQ((*here)["failures"], 1);

  // Without a budget too, each way of auditing nothing; a discovery-only run audits nothing
  // by design.
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{dead, "--skip", kSkipAll}, 3},
      {{site_.Url(), "--exclude", ".", "--skip", kSkipAll}, 3},
      {{dead, "--discover-only"}, 0},
      {{site_.Url(), "--skip", kSkipAll}, 0},
  };
  for (const auto& c : cases) {
    ProgramRun r = Run(c.args);
    EXPECT_EQ(r.Status, c.status) << c.args[0] << " " << c.args[1] << "\n" << r.Out;
  }

  // A session that has expired on every page audited nothing of the site either: the login
  // form's scores are not the site's.
  const std::string list = scratch_.Write("members.txt", site_.Url("/members") + "\n");
  scratch_.Write("login", "");
  ProgramRun expired = Run({"--pages", list, "--skip", kSkipAll});
  EXPECT_EQ(expired.Status, 3) << expired.Out;
  EXPECT_NE(expired.Out.find("each of its 1 page(s) ended at the login page: is the session "
                             "missing or expired?"),
            std::string::npos)
      << expired.Out;
}

TEST_F(Gates, APageRedirectedToLoginFailsTheBudgetAndIsNoLongerMeasured) {
  const std::string budget = Budget("b.json", R"([
    {"minScore": {"performance": 30}},
    {"maxScoreDrop": {"performance": 5}}])");
  ProgramRun first = Run({site_.Url(), "--budget", budget, "--skip", kSkipAll});
  ASSERT_EQ(first.Status, 0) << first.Out << first.Err;
  EXPECT_NE(first.Out.find("[OK]   Budget passed"), std::string::npos) << first.Out;
  AgeOnlyFolder();

  // The session expired: the members page lands on the login page, which scores 100.
  scratch_.Write("login", "");
  ProgramRun second = Run({site_.Url(), "--budget", budget, "--skip", kSkipAll});
  ASSERT_EQ(second.Status, 2) << second.Out << second.Err;
  const std::string members = site_.Url("/members");
  EXPECT_NE(second.Out.find("[WARN] Redirected to login: " + members), std::string::npos);
  std::string dir;
  for (const auto& d : Folders(work_ + "/lighthouse-reports")) {
    if (!d.ends_with("_20000101_000000")) dir = d;
  }
  const std::string doc = Slurp(dir + "/summary.md");
  const std::string budgetSection = Section(doc, "## Budget");
  for (const std::string& row :
       {"| `" + members +
            "` | 1 | minScore.performance ≥ 30 | not measured (redirected to "
            "login) | error |\n",
        "| `" + members +
            "` | 2 | maxScoreDrop.performance ≤ 5 points | not measured "
            "(redirected to login) | error |\n"}) {
    EXPECT_NE(budgetSection.find(row), std::string::npos) << row << budgetSection;
  }
  const std::string changes = Section(doc, "## Changes since ");
  EXPECT_NE(changes.find("### No longer measured\n\n- `" + members + "`: redirected to login\n"),
            std::string::npos)
      << changes;
  // Over the home page alone, the one measured in both runs: no rise from the login page.
  EXPECT_NE(changes.find("_Averages over the 1 page(s) measured in both runs._\n"),
            std::string::npos)
      << changes;
  EXPECT_NE(changes.find("| Performance | 90 | 🟢 90 | ±0 |\n"), std::string::npos) << changes;
  auto results = Json::parse(Slurp(dir + "/results.json"));
  EXPECT_EQ(results["comparison"]["noLongerMeasured"],
            Json::parse("[{\"url\": \"" + members + "\", \"reason\": \"redirected to login\"}]"));
  EXPECT_EQ(ResultsSchemaErrors(dir + "/results.json"), "");
}

TEST_F(Gates, UnlikeRunsAreNeitherComparedNorResumedTogether) {
  ProgramRun first = Run({site_.Url(), "--skip", kSkipAll});
  ASSERT_EQ(first.Status, 0) << first.Out << first.Err;
  const std::string mobile = AgeOnlyFolder();

  // A desktop run does not take the mobile run for its baseline, and says so.
  ProgramRun desktop = Run({site_.Url(), "--preset", "desktop", "--skip", kSkipAll});
  ASSERT_EQ(desktop.Status, 0) << desktop.Out << desktop.Err;
  EXPECT_NE(desktop.Out.find("[INFO] Baseline    : no earlier comparable run (the newest, " +
                             fs::path(mobile).filename().string() +
                             " was measured with --preset mobile, this run with desktop)"),
            std::string::npos)
      << desktop.Out;
  std::string desktopDir;
  for (const auto& d : Folders(work_ + "/lighthouse-reports")) {
    if (d != mobile) desktopDir = d;
  }
  const std::string doc = Slurp(desktopDir + "/summary.md");
  EXPECT_EQ(doc.find("## Changes since"), std::string::npos) << doc;
  EXPECT_NE(doc.find("## Changes\n\n_No earlier comparable run"), std::string::npos) << doc;
  EXPECT_NE(Slurp(desktopDir + "/index.html").find("No earlier comparable run"), std::string::npos);

  struct Case {
    std::vector<std::string> args;
    std::string says;
  } refused[] = {
      {{site_.Url(), "--preset", "desktop", "--baseline", mobile},
       "--baseline " + mobile + " was measured with --preset mobile, this run with desktop"},
      {{site_.Url(), "--cats", "seo", "--baseline", mobile},
       "--baseline " + mobile + " audited the categories "},
      {{"--resume", mobile, "--preset", "desktop"}, "--preset differs from the run being resumed"},
      {{"--resume", mobile, "--runs", "3"}, "--runs differs from the run being resumed (--runs 1"},
      {{"--resume", mobile, "--cats", "seo"}, "--cats differs from the run being resumed"},
      {{"--resume", mobile, "--max", "3"}, "--max cannot be given with --resume"},
      {{"--resume", mobile, "--include", "x"}, "--include cannot be given with --resume"},
      {{"--resume", mobile, "--exclude", "x"}, "--exclude cannot be given with --resume"},
      {{"--resume", mobile, "--robots"}, "--robots cannot be given with --resume"},
  };
  for (const auto& c : refused) {
    ProgramRun r = Run(c.args);
    EXPECT_EQ(r.Status, 1) << c.says << "\n" << r.Out << r.Err;
    EXPECT_NE((r.Out + r.Err).find(c.says), std::string::npos) << c.says << "\n" << r.Out << r.Err;
  }
  // The journal's own settings, written out, are no difference; with every page finished
  // there is nothing left to audit, which is no site left unaudited either.
  ProgramRun same = Run({"--resume", mobile, "--preset", "mobile", "--runs", "1", "--cats",
                         "best-practices,accessibility,seo,performance", "--skip", kSkipAll});
  EXPECT_EQ(same.Status, 0) << same.Out << same.Err;
}

TEST_F(Gates, ShardsLeaveSiteLimitsToTheMergeWhichChecksTheWholeBudget) {
  const std::string listed = scratch_.Path() + "/listed";
  fs::create_directories(listed);
  ProgramRun discovered = Run({site_.Url(), "--crawler", "sitemap", "--discover-only"}, listed);
  ASSERT_EQ(discovered.Status, 0) << discovered.Out << discovered.Err;
  const std::string tsv = Folders(listed + "/lighthouse-reports").at(0) + "/pages.tsv";
  const std::string budget = Budget("b.json", R"([
    {"minScore": {"performance": 30}},
    {"maxBrokenLinks": 0}])");

  // A whole run of the same list before: each shard compares its slice with it.
  ASSERT_EQ(Run({"--pages", tsv, "--skip", kSkipAll}).Status, 0);
  const std::string whole = AgeOnlyFolder();

  // The SiteOne crawl was skipped in shard 1: its limit fails there as not measured. Shard 2
  // never ran the site checks: the limit is not its to check.
  ProgramRun one = Run({"--pages", tsv, "--shard", "1/2", "--budget", budget, "--skip", kSkipAll});
  EXPECT_EQ(one.Status, 2) << one.Out << one.Err;
  ProgramRun two = Run({"--pages", tsv, "--shard", "2/2", "--budget", budget, "--skip", kSkipAll});
  EXPECT_EQ(two.Status, 0) << two.Out << two.Err;
  EXPECT_NE(two.Out.find("[WARN] Budget without errors, but not every limit was measured and "
                         "met: site limits left to shard 1 and the merge"),
            std::string::npos)
      << two.Out;
  std::vector<std::string> shards;
  for (const auto& d : Folders(work_ + "/lighthouse-reports")) {
    if (d != whole) shards.push_back(d);
  }
  ASSERT_EQ(shards.size(), 2u);
  for (const auto& d : shards) {
    const std::string doc = Slurp(d + "/summary.md");
    EXPECT_NE(doc.find("## Changes since"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("- Gone:"), std::string::npos)
        << "a shard's slice loses no page of the other shard\n"
        << doc;
  }

  // The merge checks the whole budget, the site limit included.
  const std::string merged = scratch_.Path() + "/merged";
  ProgramRun all = Run({"merge", merged, shards[0], shards[1], "--budget", budget});
  EXPECT_EQ(all.Status, 2) << all.Out << all.Err;
  auto junit = ReadJUnit(merged + "/junit.xml");
  ASSERT_TRUE(junit) << junit.error().Message;
  EXPECT_EQ((*junit)["failures"], 1) << "the broken-link limit, not measured";
  auto results = Json::parse(Slurp(merged + "/results.json"));
  EXPECT_EQ(results["budget"]["siteLimitsElsewhere"], false);
  const std::string pagesOnly = Budget("pages.json", R"([{"minScore": {"performance": 30}}])");
  fs::remove_all(merged);
  EXPECT_EQ(Run({"merge", merged, shards[0], shards[1], "--budget", pagesOnly}).Status, 0);

  // A shard measured as a desktop browser cannot join the mobile one.
  const std::string desktop = scratch_.Path() + "/desktop-shard";
  fs::copy(shards[1], desktop, fs::copy_options::recursive);
  Json header = Json::parse(Slurp(desktop + "/journal/run.json"));
  header["preset"] = "desktop";
  scratch_.Write("desktop-shard/journal/run.json", header.dump());
  ProgramRun mixed = Run({"merge", scratch_.Path() + "/mixed", shards[0], desktop});
  EXPECT_EQ(mixed.Status, 1) << mixed.Out << mixed.Err;
  EXPECT_NE(
      mixed.Out.find(desktop + " was audited with --preset desktop, " + shards[0] + " with mobile"),
      std::string::npos)
      << mixed.Out;
  EXPECT_FALSE(fs::exists(scratch_.Path() + "/mixed"));
}

bool Alive(int pid) {
  if (::kill(pid, 0) != 0) return false;
  const std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

TEST_F(Gates, AMergeStoppedBySigtermEndsAsARunDoes) {
  const std::string listed = scratch_.Path() + "/listed";
  fs::create_directories(listed);
  ASSERT_EQ(Run({site_.Url(), "--crawler", "sitemap", "--discover-only"}, listed).Status, 0);
  const std::string tsv = Folders(listed + "/lighthouse-reports").at(0) + "/pages.tsv";
  for (const char* shard : {"1/2", "2/2"}) {
    ASSERT_EQ(Run({"--pages", tsv, "--shard", shard, "--skip", kSkipAll}).Status, 0) << shard;
  }
  auto shards = Folders(work_ + "/lighthouse-reports");
  ASSERT_EQ(shards.size(), 2u);

  // A browser that hangs in its first print, until the merge is stopped.
  const std::string log = scratch_.Path() + "/browser.log";
  const std::string printing = scratch_.Path() + "/printing";
  scratch_.Write("bin/google-chrome",
                 FakeBrowserScript(log, TinyPDF({"page"}), ": > '" + printing + "'; sleep 120"),
                 true);
  const std::string merged = scratch_.Path() + "/merged";
  auto program = StartBinary({{"merge", merged, shards[0], shards[1]}, work_, env_, {}});
  ASSERT_TRUE(AppearsWithin(printing, 60s)) << program->Out();
  program->Signal(SIGTERM);
  auto end = program->Wait(60s);
  ASSERT_TRUE(end.has_value()) << "the merge did not stop";
  EXPECT_EQ(end->Status, 143) << end->Out << end->Err;

  // No browser of ours left, nothing of ours in TMPDIR, and the reports say they are short.
  for (const auto& line : Lines(Slurp(log))) {
    if (!line.starts_with("start ")) continue;
    const int pid = std::stoi(line.substr(6));
    for (int i = 0; i < 100 && Alive(pid); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(Alive(pid)) << "browser left running: " << pid;
  }
  EXPECT_TRUE(IsEmptyDir(tmp_)) << "left in TMPDIR";
  EXPECT_NE(Slurp(merged + "/summary.md").find("Interrupted after"), std::string::npos)
      << Slurp(merged + "/summary.md");
  EXPECT_EQ(Json::parse(Slurp(merged + "/results.json"))["site"]["interrupted"], true);
}

}  // namespace
}  // namespace kwa::testing
