// The history of runs, end to end: runs of the built binary on a two-page site on 127.0.0.1
// record themselves in an SQLite store and in a throwaway PostgreSQL server; the history
// command lists them; a run in a fresh working folder (as a CI job starts) takes its baseline
// and its trend from the store; and a store that is down, read-only, locked or newer than the
// program costs the run one warning and no report.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "free_port.h"
#include "history/store.h"
#include "http_server.h"
#include "platform/database.h"
#include "postgres_server.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kSkipAll = "observatory,zap,siteone,axe,pa11y,sitespeed";

class HistoryRun : public ::testing::Test {
 protected:
  HistoryRun() : fakes_(scratch_) {
    for (const char* path : {"/", "/about"}) {
      site_.Page(path, std::string("<html><head><title>Page</title></head><body>") + path +
                           "</body></html>");
    }
    site_.Page("/sitemap.xml",
               "<?xml version=\"1.0\"?><urlset "
               "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"><url><loc>" +
                   site_.Url("/") + "</loc></url><url><loc>" + site_.Url("/about") +
                   "</loc></url></urlset>",
               "application/xml");
    // Each page's report is read from a file the test rewrites between runs.
    fakes_.AddScript("lighthouse",
                     "[ \"$1\" = --version ] && { echo 12.8.2; exit 0; }\n"
                     "for a; do case \"$a\" in --output-path=*) out=${a#--output-path=};; "
                     "http://*) url=$a;; esac; done\n"
                     "case \"$url\" in\n"
                     "  */about) report='" +
                         scratch_.Path() +
                         "/about.json';;\n"
                         "  *) report='" +
                         scratch_.Path() +
                         "/home.json';;\n"
                         "esac\n"
                         "cat \"$report\" > \"$out.report.json\"\n"
                         "echo '<p>page report</p>' > \"$out.report.html\"\n");
    fakes_.AddFailing({"axe", "pa11y", "sitespeed.io", "docker", "wget", "google-chrome"});
    env_["PATH"] = fakes_.SearchPath();
    fs::create_directories(tmp_);
    env_["TMPDIR"] = tmp_;
  }

  /// The next run's performance scores of the two pages.
  void Scores(double home, double about) const {
    Json report = Json::parse(ReadFixture("lighthouse/about-page.report.json"));
    for (auto [name, score, path] :
         {std::tuple{"home.json", home, "/"}, std::tuple{"about.json", about, "/about"}}) {
      report["categories"]["performance"]["score"] = score;
      report["finalDisplayedUrl"] = report["finalUrl"] = site_.Url(path);
      scratch_.Write(name, report.dump());
    }
  }

  ProgramRun Run(const std::string& cwd, std::vector<std::string> args,
                 std::map<std::string, std::string> env = {}) const {
    fs::create_directories(cwd);
    for (const auto& [k, v] : env_) env.emplace(k, v);
    // A run of a page list (--pages) names no site.
    args.insert(args.begin(), {"--skip", kSkipAll});
    if (args[2] != "--pages") args.insert(args.begin(), site_.Url());
    ProgramRun run = RunBinary({std::move(args), cwd, env, {}});
    // Report folders are named by the second they start in: the next run gets its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    return run;
  }

  ProgramRun History(const std::string& cwd, std::vector<std::string> args) const {
    args.insert(args.begin(), "history");
    return RunBinary({std::move(args), cwd, env_, {}});
  }

  /// The newest report folder under `cwd`.
  static std::string Newest(const std::string& cwd) {
    auto dirs = Folders(cwd + "/lighthouse-reports");
    return dirs.empty() ? std::string() : dirs.back();
  }

  /// The report files a run writes, each present and not empty (the PDF is left out: no
  /// browser here).
  static void ExpectWholeReports(const std::string& folder) {
    for (const char* file : {"summary.md", "index.html", "results.json"}) {
      EXPECT_FALSE(Slurp(folder + "/" + file).empty()) << folder << "/" << file;
    }
  }

  TestServer site_;
  ScratchDir scratch_;
  FakeBin fakes_;
  std::map<std::string, std::string> env_;
  const std::string tmp_ = scratch_.Path() + "/tmp";
};

TEST_F(HistoryRun, RunsAreListedAndACleanWorkspaceTakesItsBaselineAndTrendFromTheStore) {
  const std::string work = scratch_.Path() + "/work";
  Scores(0.80, 0.60);
  ProgramRun first = Run(work, {"--label", "first"});
  ASSERT_EQ(first.Status, 0) << first.Out << first.Err;
  const std::string store = work + "/lighthouse-reports/history.sqlite";
  EXPECT_NE(first.Out.find("History     : sqlite:" + store + " (run)"), std::string::npos)
      << first.Out;
  Scores(0.70, 0.60);
  ProgramRun second = Run(work, {"--label", "second"},
                          {{"GITHUB_SHA", "0123456789abcdef"}, {"GITHUB_REF_NAME", "main"}});
  ASSERT_EQ(second.Status, 0) << second.Out << second.Err;
  const std::string secondFolder = fs::path(Newest(work)).filename().string();

  ProgramRun listed = History(work, {"--json"});
  ASSERT_EQ(listed.Status, 0) << listed.Out << listed.Err;
  const std::string listing = scratch_.Write("listing.json", listed.Out);
  EXPECT_EQ(SchemaErrors("history.schema.json", listing), "");
  const Json doc = Json::parse(listed.Out);
  ASSERT_EQ(doc["sites"].size(), 1u) << doc.dump(2);
  const Json& runs = doc["sites"][0]["runs"];
  ASSERT_EQ(runs.size(), 2u) << doc.dump(2);
  EXPECT_EQ(runs[0]["label"], "second");
  EXPECT_EQ(runs[0]["folder"], secondFolder);
  EXPECT_EQ(runs[0]["commit"], "0123456789abcdef");
  EXPECT_EQ(runs[0]["branch"], "main");
  EXPECT_EQ(runs[0]["averages"]["performance"], 65);  // (70 + 60) / 2
  EXPECT_EQ(runs[0]["change"]["performance"], -5);
  EXPECT_EQ(runs[0]["change"]["accessibility"], 0);
  EXPECT_EQ(runs[0]["pagesAudited"], 2);
  EXPECT_EQ(runs[1]["label"], "first");
  EXPECT_EQ(runs[1]["averages"]["performance"], 70);
  EXPECT_TRUE(runs[1]["change"].is_null());
  ProgramRun text = History(work, {"--last", "1"});
  ASSERT_EQ(text.Status, 0) << text.Err;
  EXPECT_NE(text.Out.find("second"), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("▼5"), std::string::npos) << text.Out;
  EXPECT_EQ(text.Out.find("first"), std::string::npos) << text.Out;

  // A CI job: a fresh working folder, the same store.
  Scores(0.90, 0.60);
  const std::string ci = scratch_.Path() + "/ci";
  ProgramRun third = Run(ci, {"--history", "sqlite:" + store});
  ASSERT_EQ(third.Status, 0) << third.Out << third.Err;
  const std::string folder = Newest(ci);
  const Json results = Json::parse(Slurp(folder + "/results.json"));
  EXPECT_EQ(results["comparison"]["baseline"]["folder"], secondFolder);
  EXPECT_EQ(results["comparison"]["baseline"]["history"], "sqlite:" + store);
  const std::string summary = Slurp(folder + "/summary.md");
  EXPECT_NE(summary.find("_Compared with the run in `" + secondFolder +
                         "`, read from the history in `sqlite:" + store + "`._"),
            std::string::npos)
      << summary;
  // Three runs of the site: the trend is drawn, this run last.
  EXPECT_NE(summary.find("## Trend\n\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("- Performance: 70 → 65 → 75\n"), std::string::npos) << summary;
  EXPECT_NE(Slurp(folder + "/index.html").find("<svg"), std::string::npos);
  EXPECT_FALSE(fs::exists(ci + "/lighthouse-reports/history.sqlite"));

  // The first run had no earlier run: no trend, no claim.
  const std::string firstSummary =
      Slurp(Folders(work + "/lighthouse-reports").front() + "/summary.md");
  EXPECT_EQ(firstSummary.find("## Trend"), std::string::npos) << firstSummary;
}

TEST_F(HistoryRun, AResumedRunIsUpdatedInPlaceAndShardsAreSlicesUntilMerged) {
  const std::string work = scratch_.Path() + "/work";
  Scores(0.80, 0.60);
  const std::string lister = scratch_.Path() + "/listed";
  ASSERT_EQ(Run(lister, {"--crawler", "sitemap", "--discover-only"}).Status, 0);
  EXPECT_FALSE(fs::exists(lister + "/lighthouse-reports/history.sqlite"));  // nothing audited
  const std::string tsv = Folders(lister + "/lighthouse-reports").at(0) + "/pages.tsv";
  ProgramRun one = Run(work, {"--pages", tsv, "--shard", "1/2", "--label", "sharded"});
  ProgramRun two = Run(work, {"--pages", tsv, "--shard", "2/2", "--label", "sharded"});
  ASSERT_EQ(one.Status, 0) << one.Out << one.Err;
  ASSERT_EQ(two.Status, 0) << two.Out << two.Err;
  EXPECT_NE(one.Out.find("(slice)"), std::string::npos) << one.Out;
  auto shards = Folders(work + "/lighthouse-reports");
  ASSERT_EQ(shards.size(), 2u);
  // Slices are kept but never listed, trended nor taken as a baseline.
  ProgramRun listed = History(work, {"--json"});
  ASSERT_EQ(listed.Status, 0) << listed.Err;
  EXPECT_TRUE(Json::parse(listed.Out)["sites"].empty()) << listed.Out;

  const std::string merged = work + "/lighthouse-reports/merged";
  ProgramRun merge = RunBinary({{"merge", merged, shards[0], shards[1]}, work, env_, {}});
  ASSERT_EQ(merge.Status, 0) << merge.Out << merge.Err;
  EXPECT_NE(merge.Out.find("(merged)"), std::string::npos) << merge.Out;
  listed = History(work, {"--json"});
  Json runs = Json::parse(listed.Out)["sites"][0]["runs"];
  ASSERT_EQ(runs.size(), 1u) << listed.Out;
  EXPECT_EQ(runs[0]["kind"], "merged");
  EXPECT_EQ(runs[0]["label"], "sharded");  // the shards' own
  EXPECT_EQ(runs[0]["pagesAudited"], 2);

  // Resuming the merged folder (nothing left to audit) writes its run again in place.
  ProgramRun resumed = RunBinary({{"--resume", merged, "--skip", kSkipAll}, work, env_, {}});
  ASSERT_EQ(resumed.Status, 0) << resumed.Out << resumed.Err;
  runs = Json::parse(History(work, {"--json"}).Out)["sites"][0]["runs"];
  ASSERT_EQ(runs.size(), 1u) << runs.dump(2);
  EXPECT_EQ(runs[0]["kind"], "resumed");
  EXPECT_EQ(runs[0]["folder"], "merged");

  // --no-history records nothing.
  Scores(0.50, 0.50);
  ProgramRun off = Run(work, {"--no-history"});
  ASSERT_EQ(off.Status, 0) << off.Out << off.Err;
  EXPECT_EQ(off.Out.find("History     :"), std::string::npos) << off.Out;
  EXPECT_EQ(Json::parse(History(work, {"--json"}).Out)["sites"][0]["runs"].size(), 1u);
}

/// A way the store fails, and the warning that says so.
struct StoreFault {
  const char* Name;
  std::string Warning;
};

TEST_F(HistoryRun, AStoreThatFailsCostsTheRunOneWarningAndNoReport) {
  Scores(0.80, 0.60);
  const std::string stores = scratch_.Path() + "/stores";
  fs::create_directories(stores);
  const std::string secret = "s3cr3t-pw";
  const int closedPort = FreePort();

  auto sqlite = [&](const std::string& name) {
    const std::string address = "sqlite:" + stores + "/" + name + ".sqlite";
    auto store = history::Store::Open(address);
    EXPECT_TRUE(store.has_value()) << store.error().Message;
    return address;
  };
  auto database = [](const std::string& address) {
    auto db = platform::OpenDatabase(*platform::ParseDatabaseAddress(address));
    EXPECT_TRUE(db.has_value()) << db.error().Message;
    return db ? std::move(*db) : nullptr;
  };

  for (const StoreFault& fault :
       {StoreFault{"down", "History not recorded: PostgreSQL at postgresql://kwa:***@127.0.0.1:"},
        StoreFault{"newer", "has schema version 99; this program knows up to " +
                                std::to_string(history::kSchemaVersion)},
        StoreFault{"locked", "locked"}, StoreFault{"read-only", "readonly database"}}) {
    SCOPED_TRACE(fault.Name);
    const std::string work = scratch_.Path() + "/work-" + fault.Name;
    std::string address;
    std::unique_ptr<platform::Database> holder;
    bool asNobody = false;
    if (std::string(fault.Name) == "down") {
      address =
          "postgresql://kwa:" + secret + "@127.0.0.1:" + std::to_string(closedPort) + "/audits";
    } else if (std::string(fault.Name) == "newer") {
      address = sqlite("newer");
      ASSERT_TRUE(database(address)->Exec("UPDATE meta SET value = 99 WHERE name = 'schema'"));
    } else if (std::string(fault.Name) == "locked") {
      address = sqlite("locked");
      holder = database(address);
      ASSERT_TRUE(holder->Begin());  // another writer holds the lock for the whole run
    } else {
      address = sqlite("read-only");
      // The store's folder and file are not the runner's to write: as root, the run drops to
      // nobody, for whom the working folder, the stand-ins and the fixtures stay usable.
      ::chmod(stores.c_str(), 0755);
      ::chmod((stores + "/read-only.sqlite").c_str(), 0444);
      asNobody = ::geteuid() == 0;
      if (asNobody) {
        fs::create_directories(work);
        for (const std::string& dir : {scratch_.Path(), work, tmp_}) {
          ::chmod(dir.c_str(), dir == scratch_.Path() ? 0755 : 0777);
        }
      }
    }
    std::vector<std::string> args = {site_.Url(), "--skip", kSkipAll, "--history", address};
    fs::create_directories(work);
    ProgramRun run =
        asNobody ? RunProgram("/usr/bin/setpriv", {[&] {
                                                     std::vector<std::string> a = {
                                                         "--reuid=65534", "--regid=65534",
                                                         "--clear-groups", "--", kBinary};
                                                     a.insert(a.end(), args.begin(), args.end());
                                                     return a;
                                                   }(),
                                                   work,
                                                   env_,
                                                   {}})
                 : RunBinary({args, work, env_, {}});
    EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("[WARN]"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find(fault.Warning), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("History     :"), std::string::npos) << run.Out;
    const std::string folder = Newest(work);
    ExpectWholeReports(folder);
    for (const auto& file : platform::WalkFiles(folder)) {
      EXPECT_EQ(Slurp(file).find(secret), std::string::npos) << file;
    }
    EXPECT_EQ((run.Out + run.Err).find(secret), std::string::npos);
    if (holder) holder->Rollback();
  }
}

TEST_F(HistoryRun, ATeamsPostgreSQLServerServesRunsFromTwoWorkspaces) {
  PostgresServer server;
  if (!server.Missing().empty()) GTEST_SKIP() << server.Missing();
  ASSERT_TRUE(server.Failure().empty()) << server.Failure();
  const std::string address = server.Address();

  Scores(0.80, 0.60);
  ProgramRun first = Run(scratch_.Path() + "/a", {"--history", address, "--label", "one"});
  ASSERT_EQ(first.Status, 0) << first.Out << first.Err;
  EXPECT_NE(first.Out.find("History     : " + address + " (run)"), std::string::npos) << first.Out;
  const std::string firstFolder = fs::path(Newest(scratch_.Path() + "/a")).filename().string();

  Scores(0.60, 0.60);
  const std::string b = scratch_.Path() + "/b";
  ProgramRun second = Run(b, {"--history", address, "--label", "two"});
  ASSERT_EQ(second.Status, 0) << second.Out << second.Err;
  const Json results = Json::parse(Slurp(Newest(b) + "/results.json"));
  EXPECT_EQ(results["comparison"]["baseline"]["folder"], firstFolder);
  EXPECT_EQ(results["comparison"]["baseline"]["history"], address);
  EXPECT_EQ(results["comparison"]["averages"]["performance"]["before"], 70)
      << results["comparison"].dump(2);
  EXPECT_NE(Slurp(Newest(b) + "/summary.md").find("- Performance: 70 → 60\n"), std::string::npos);

  ProgramRun listed = History(b, {"--history", address, "--json"});
  ASSERT_EQ(listed.Status, 0) << listed.Out << listed.Err;
  const Json runs = Json::parse(listed.Out)["sites"][0]["runs"];
  ASSERT_EQ(runs.size(), 2u) << listed.Out;
  EXPECT_EQ(runs[0]["label"], "two");
  EXPECT_EQ(runs[0]["change"]["performance"], -10);

  // Retention runs on the server too: three runs, the newest two kept.
  ProgramRun kept = Run(b, {"--history", address, "--history-keep", "2", "--label", "three"});
  ASSERT_EQ(kept.Status, 0) << kept.Out << kept.Err;
  const Json left =
      Json::parse(History(b, {"--history", address, "--json"}).Out)["sites"][0]["runs"];
  ASSERT_EQ(left.size(), 2u) << left.dump(2);
  EXPECT_EQ(left[0]["label"], "three");
  EXPECT_EQ(left[1]["label"], "two");

  // The server goes away: the next run warns and writes every report.
  server.Stop();
  ProgramRun third = Run(b, {"--history", address});
  EXPECT_EQ(third.Status, 0) << third.Out << third.Err;
  EXPECT_NE(third.Out.find("[WARN] History not recorded: PostgreSQL at " + address),
            std::string::npos)
      << third.Out;
  ExpectWholeReports(Newest(b));
}

}  // namespace
}  // namespace kwa::testing
