// The page journal end to end: a run killed in the middle and resumed, and one page list
// audited in three shards side by side by GNU parallel and merged, against a four-page site
// on 127.0.0.1; the same with two devices. A stand-in Lighthouse logs every page it is asked
// to audit and gives each page a score of its own, another on desktop; the other tools are
// skipped.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "fake_browser.h"
#include "http_server.h"
#include "journal/journal.h"
#include "platform/process.h"
#include "report_support.h"
#include "started_program.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr const char* kSkipAll = "observatory,zap,siteone,axe,pa11y,sitespeed";

/// url → the four scores, of every page in a results.json.
std::vector<std::pair<std::string, Json>> PageScores(const std::string& resultsPath) {
  Json doc = Json::parse(Slurp(resultsPath), nullptr, false);
  std::vector<std::pair<std::string, Json>> pages;
  if (!doc.is_object() || !doc["pages"].is_array()) return pages;
  for (const auto& p : doc["pages"]) pages.emplace_back(p["url"].get<std::string>(), p["scores"]);
  return pages;
}

/// The page record of the journal file at 1-based `position` of a report folder.
Json JournalPage(const std::string& dir, int position) {
  char name[32];
  std::snprintf(name, sizeof name, "/journal/pages/%06d.json", position);
  Json file = Json::parse(Slurp(dir + name), nullptr, false);
  return file.is_object() ? file["page"] : Json();
}

/// Each device's run in a journal page record, the first device first: device, audited and
/// performance score ("-" when not measured).
std::vector<std::string> DeviceRuns(const Json& page) {
  std::vector<std::string> runs;
  auto one = [&runs](const Json& run) {
    runs.push_back(run.value("device", std::string("?")) + " " +
                   (run.value("audited", false) && run["performance"].is_number()
                        ? std::to_string(std::lround(run["performance"].get<double>() * 100))
                        : std::string("-")));
  };
  if (!page.is_object()) return runs;
  one(page);
  for (const auto& other : page.value("other_devices", Json::array())) one(other);
  return runs;
}

class JournalRun : public ::testing::Test {
 protected:
  JournalRun() : fakes_(scratch_) {
    std::string urls;
    for (const char* path : kPaths) {
      site_.Page(path, std::string("<html><head><title>Page ") + path + "</title></head><body>" +
                           path + "</body></html>");
      urls += "<url><loc>" + site_.Url(path) + "</loc></url>";
    }
    site_.Page("/sitemap.xml",
               "<?xml version=\"1.0\"?><urlset "
               "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">" +
                   urls + "</urlset>",
               "application/xml");
    // One report per page, its performance score telling the pages apart; on desktop the
    // page scores 20 more.
    Json report = Json::parse(ReadFixture("lighthouse/about-page.report.json"));
    std::string cases;
    for (size_t i = 0; i < std::size(kPaths); ++i) {
      const std::string name = "lh" + std::to_string(i);
      report["categories"]["performance"]["score"] = 0.41 + 0.1 * static_cast<double>(i);
      const std::string file = scratch_.Write(name + ".json", report.dump());
      report["categories"]["performance"]["score"] = 0.61 + 0.1 * static_cast<double>(i);
      scratch_.Write(name + "-desktop.json", report.dump());
      cases += "  " + site_.Url(kPaths[i]) + ") report='" + file + "';;\n";
    }
    // Logs each page with its device. Hangs once on the page (or "<page> <device>") named in
    // the file `hang` (until `release` appears, 5 min at most), as a run killed in the middle
    // of a page leaves it; fails on each "<page> <device>" line of the file `fail`.
    fakes_.AddScript("lighthouse",
                     "[ \"$1\" = --version ] && { echo 12.8.2; exit 0; }\n"
                     "device=mobile\n"
                     "for a; do case \"$a\" in --output-path=*) out=${a#--output-path=};; "
                     "--preset=desktop) device=desktop;; http://*) url=$a;; esac; done\n"
                     "echo \"$url\" >> '" +
                         calls_ + "'\necho \"$url $device\" >> '" + devices_ +
                         "'\n"
                         "if [ -e '" +
                         hang_ + "' ] && [ ! -e '" + hung_ + "' ]; then\n  h=$(cat '" + hang_ +
                         "')\n  if [ \"$url\" = \"$h\" ] || [ \"$url $device\" = \"$h\" ]; then\n"
                         "    : > '" +
                         hung_ + "'\n    i=0; while [ ! -e '" + release_ +
                         "' ] && [ $i -lt 3000 ]; do sleep 0.1; i=$((i+1)); done\n    exit 1\n"
                         "  fi\nfi\n"
                         "if [ -e '" +
                         fail_ +
                         "' ]; then while read -r f; do [ \"$f\" = \"$url $device\" ] && "
                         "exit 1; done < '" +
                         fail_ +
                         "'; fi\n"
                         "case \"$url\" in\n" +
                         cases +
                         "esac\n[ $device = desktop ] && report=\"${report%.json}-desktop.json\"\n"
                         "cat \"$report\" > \"$out.report.json\"\n"
                         "echo \"<p>$device report</p>\" > \"$out.report.html\"\n");
    fakes_.AddFailing({"axe", "pa11y", "sitespeed.io", "docker", "wget"});
    fakes_.AddScript("google-chrome", "exit 1");  // no PDF printing: not what is tested here
    env_["PATH"] = fakes_.SearchPath();
    // A killed run cannot remove its temporary folders: they go with the scratch folder.
    fs::create_directories(tmp_);
    env_["TMPDIR"] = tmp_;
  }

  RunRequest Call(std::vector<std::string> args, const std::string& cwd) const {
    RunRequest call;
    call.Args = std::move(args);
    call.Cwd = cwd;
    call.Env = env_;
    return call;
  }

  static constexpr const char* kPaths[] = {"/", "/p1", "/p2", "/p3"};
  TestServer site_;
  ScratchDir scratch_;
  FakeBin fakes_;
  std::map<std::string, std::string> env_;
  const std::string calls_ = scratch_.Path() + "/calls.log";
  const std::string devices_ = scratch_.Path() + "/devices.log";
  const std::string fail_ = scratch_.Path() + "/fail";
  const std::string hang_ = scratch_.Path() + "/hang";
  const std::string hung_ = scratch_.Path() + "/hung";
  const std::string release_ = scratch_.Path() + "/release";
  const std::string tmp_ = scratch_.Path() + "/tmp";
};

TEST_F(JournalRun, AKilledRunResumesWithoutAuditingFinishedPagesAgain) {
  const std::string work = scratch_.Path() + "/work";
  fs::create_directories(work);
  scratch_.Write("hang", site_.Url("/p2"));

  auto program = StartBinary(Call({site_.Url(), "--crawler", "sitemap", "--skip", kSkipAll}, work));
  ASSERT_TRUE(AppearsWithin(hung_, 120s)) << program->Out();
  program->Signal(SIGKILL);  // no chance to write a report: only the journal is left
  ASSERT_TRUE(program->Wait(30s).has_value());
  scratch_.Write("release", "");
  const std::string out = program->Out();
  // Each page line tells the time so far and, after the first page, the time left.
  EXPECT_NE(out.find("[1/4] " + site_.Url("/") + " · 0s elapsed, estimating time left"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[2/4] " + site_.Url("/p1") + " · "), std::string::npos) << out;
  EXPECT_NE(out.find("s left\n"), std::string::npos) << out;

  auto dirs = Folders(work + "/lighthouse-reports");
  ASSERT_EQ(dirs.size(), 1u);
  const std::string dir = dirs[0];
  EXPECT_FALSE(fs::exists(dir + "/results.json"));
  ASSERT_TRUE(fs::exists(dir + "/journal/pages/000001.json"));
  ASSERT_TRUE(fs::exists(dir + "/journal/pages/000002.json"));
  EXPECT_FALSE(fs::exists(dir + "/journal/pages/000003.json"));
  EXPECT_FALSE(fs::exists(dir + "/journal/site.json")) << "the run never reached its end";

  // The first page's file is damaged: that page is audited again, with one warning.
  scratch_.Write(
      "work/lighthouse-reports/" + fs::path(dir).filename().string() + "/journal/pages/000001.json",
      "{\"format\":1,\"position\":1,\"pa");
  fs::remove(calls_);
  // Resumed as a user types it: the folder named from the working directory, with the "/" a
  // shell's completion adds; this time with a browser that prints the page reports.
  const std::string browserLog = scratch_.Path() + "/browser.log";
  scratch_.Write("bin/google-chrome", FakeBrowserScript(browserLog, TinyPDF({"page report"})),
                 true);
  const std::string typed = "lighthouse-reports/" + fs::path(dir).filename().string() + "/";
  ProgramRun resumed = RunBinary(Call({"--resume", typed, "--skip", kSkipAll}, work));
  ASSERT_EQ(resumed.Status, 0) << resumed.Out << resumed.Err;
  EXPECT_EQ(CountOf(resumed.Out, "[WARN] Journal file not readable, its page is audited again: "),
            1u)
      << resumed.Out;
  EXPECT_EQ(Lines(Slurp(calls_)),
            (std::vector<std::string>{site_.Url("/"), site_.Url("/p2"), site_.Url("/p3")}));

  // The reports hold all four pages, the one finished before the kill with its own score.
  auto pages = PageScores(dir + "/results.json");
  ASSERT_EQ(pages.size(), 4u) << Slurp(dir + "/results.json");
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pages[i].first, site_.Url(kPaths[i]));
    EXPECT_EQ(pages[i].second["performance"], 41 + 10 * static_cast<int>(i)) << pages[i].first;
  }
  EXPECT_TRUE(fs::exists(dir + "/journal/site.json"));
  EXPECT_EQ(Slurp(dir + "/summary.md").find("Interrupted"), std::string::npos);

  // A browser opens only a whole path as a file: each page report is given to it as one, and
  // the PDF holds the report page and the four page reports.
  size_t pageReports = 0;
  for (const auto& line : Lines(Slurp(browserLog))) {
    if (!line.starts_with("print ") || !line.ends_with(".report.html")) continue;
    ++pageReports;
    const std::string address = line.substr(6);
    EXPECT_TRUE(address.starts_with("file:///") && fs::exists(address.substr(7))) << line;
  }
  EXPECT_EQ(pageReports, 4u) << Slurp(browserLog);
  EXPECT_EQ(PdfPages(dir + "/report.pdf"), 5) << resumed.Out;
  EXPECT_NE(resumed.Out.find("report.pdf now includes all page reports"), std::string::npos)
      << resumed.Out;
}

TEST_F(JournalRun, ThreeShardsRunByGnuParallelMergeIntoTheWholeRun) {
  ASSERT_FALSE(platform::LookPath("parallel").empty()) << "run scripts/setup.sh first";
  const std::string listed = scratch_.Path() + "/listed", whole = scratch_.Path() + "/whole",
                    shards = scratch_.Path() + "/shards";
  for (const auto& d : {listed, whole, shards}) fs::create_directories(d);

  ProgramRun discovered =
      RunBinary(Call({site_.Url(), "--crawler", "sitemap", "--discover-only"}, listed));
  ASSERT_EQ(discovered.Status, 0) << discovered.Out << discovered.Err;
  auto listedDirs = Folders(listed + "/lighthouse-reports");
  ASSERT_EQ(listedDirs.size(), 1u);
  const std::string tsv = listedDirs[0] + "/pages.tsv";

  ProgramRun one = RunBinary(Call({"--pages", tsv, "--skip", kSkipAll}, whole));
  ASSERT_EQ(one.Status, 0) << one.Out << one.Err;
  auto wholeDirs = Folders(whole + "/lighthouse-reports");
  ASSERT_EQ(wholeDirs.size(), 1u);

  fs::remove(calls_);
  RunRequest par = Call({"--will-cite", "-j3", "--halt", "now,fail=1", kBinary, "--pages", tsv,
                         "--shard", "{}/3", "--skip", kSkipAll, ":::", "1", "2", "3"},
                        shards);
  ProgramRun ran = RunProgram(platform::LookPath("parallel"), par);
  ASSERT_EQ(ran.Status, 0) << ran.Out << ran.Err;
  // Every page audited once, by one shard or another.
  auto calls = Lines(Slurp(calls_));
  std::sort(calls.begin(), calls.end());
  std::vector<std::string> expected;
  for (const char* p : kPaths) expected.push_back(site_.Url(p));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(calls, expected);

  auto shardDirs = Folders(shards + "/lighthouse-reports");
  ASSERT_EQ(shardDirs.size(), 3u) << "one folder per shard, though started in one second";
  std::vector<std::string> args = {"merge", scratch_.Path() + "/merged"};
  args.insert(args.end(), shardDirs.begin(), shardDirs.end());
  ProgramRun merged = RunBinary(Call(args, scratch_.Path()));
  ASSERT_EQ(merged.Status, 0) << merged.Out << merged.Err;

  const std::string out = scratch_.Path() + "/merged";
  auto mergedPages = PageScores(out + "/results.json");
  ASSERT_EQ(mergedPages.size(), 4u);
  EXPECT_EQ(mergedPages, PageScores(wholeDirs[0] + "/results.json"));
  EXPECT_EQ(ResultsSchemaErrors(out + "/results.json"), "");
  for (const char* report : {"summary.md", "index.html"}) {
    EXPECT_TRUE(fs::exists(out + "/" + report)) << report;
  }
  EXPECT_EQ(CountOf(Slurp(out + "/summary.md"), "Interrupted"), 0u);
  size_t lighthouseFiles = 0;
  for (const auto& e : fs::directory_iterator(out)) {
    lighthouseFiles += e.path().string().ends_with(".report.html") ? 1 : 0;
  }
  EXPECT_EQ(lighthouseFiles, 4u);

  // A folder of another site is refused, and nothing is written.
  const std::string stranger = scratch_.Path() + "/stranger";
  fs::copy(shardDirs[1], stranger, fs::copy_options::recursive);
  Json header = Json::parse(Slurp(stranger + "/journal/run.json"));
  header["base_url"] = "https://elsewhere.test";
  scratch_.Write("stranger/journal/run.json", header.dump());
  ProgramRun refused =
      RunBinary(Call({"merge", scratch_.Path() + "/refused", shardDirs[0], stranger}, "/"));
  EXPECT_EQ(refused.Status, 1) << refused.Out << refused.Err;
  EXPECT_NE(refused.Out.find("different sites"), std::string::npos) << refused.Out;
  EXPECT_FALSE(fs::exists(scratch_.Path() + "/refused"));
}

TEST_F(JournalRun, WhatCannotWorkIsRefusedWithStatusOne) {
  const std::string tsv =
      scratch_.Write("pages.tsv", "url\tstatus\tindexability\twords\ttitle_length\n" +
                                      site_.Url("/") + "\t200\tIndexable\t1\t1\n");
  // A plain list of addresses is a list; one whose address is not http or https is not.
  const std::string notAList = scratch_.Write("not-a-list.tsv", "ftp://example.org/\n");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  for (const Case& c : {
           Case{{"--pages", tsv, "--shard", "4/3"}, "\"--shard\" flag"},
           Case{{"--pages", tsv, "--shard", "two/3"}, "\"--shard\" flag"},
           Case{{site_.Url(), "--shard", "1/3"}, "--shard needs --pages"},
           Case{{"--pages", notAList}, "line 1 is not an http or https address"},
           Case{{"--pages", scratch_.Path() + "/none.tsv"}, "cannot read --pages"},
           Case{{"--resume", scratch_.Path(), site_.Url()}, "--resume takes no site address"},
           Case{{"--resume", scratch_.Path()}, "cannot resume"},
           Case{{"merge", scratch_.Path() + "/out"}, "merge takes an output folder"},
       }) {
    ProgramRun run = RunBinary(Call(c.args, scratch_.Path()));
    const std::string all = run.Out + run.Err;
    EXPECT_EQ(run.Status, 1) << c.args[0] << " " << c.args[1] << "\n" << all;
    EXPECT_NE(all.find(c.says), std::string::npos) << c.says << "\n" << all;
  }
  EXPECT_EQ(Slurp(calls_), "") << "nothing was audited";
}

TEST_F(JournalRun, TwoDevicesMeasureEachPageInTurnWithTheirFilesSideBySide) {
  const std::string work = scratch_.Path() + "/work";
  fs::create_directories(work);
  scratch_.Write("fail", site_.Url("/p1") + " desktop\n");
  ProgramRun run = RunBinary(Call({site_.Url(), "--crawler", "sitemap", "--max", "2", "--preset",
                                   "mobile,desktop", "--runs", "2", "--skip", kSkipAll},
                                  work));
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
  const std::string home = site_.Url("/"), p1 = site_.Url("/p1");
  // Each device in the order given, --runs times each; axe and the others are not run twice.
  EXPECT_EQ(Lines(Slurp(devices_)),
            (std::vector<std::string>{home + " mobile", home + " mobile", home + " desktop",
                                      home + " desktop", p1 + " mobile", p1 + " mobile",
                                      p1 + " desktop", p1 + " desktop"}));
  EXPECT_EQ(CountOf(run.Out, "[INFO] Lighthouse on mobile (1 of 2 devices)\n"), 2u) << run.Out;
  EXPECT_EQ(CountOf(run.Out, "[INFO] Lighthouse on desktop (2 of 2 devices)\n"), 2u) << run.Out;
  EXPECT_NE(run.Out.find("[WARN] Lighthouse failed on desktop for: " + p1 + "\n"),
            std::string::npos)
      << run.Out;

  auto dirs = Folders(work + "/lighthouse-reports");
  ASSERT_EQ(dirs.size(), 1u);
  const std::string dir = dirs[0];
  // The page keeps both devices' runs; the device that failed is not measured there, and the
  // page is no failed page.
  EXPECT_EQ(DeviceRuns(JournalPage(dir, 1)), (std::vector<std::string>{"mobile 41", "desktop 61"}));
  EXPECT_EQ(DeviceRuns(JournalPage(dir, 2)), (std::vector<std::string>{"mobile 51", "desktop -"}));
  const std::string stem = "127_0_0_1_" + std::to_string(site_.Port());
  EXPECT_EQ(JournalPage(dir, 2)["safe_name"], stem + "_p1");
  EXPECT_EQ(JournalPage(dir, 1)["other_devices"][0]["runs"].size(), 2u);
  // Each device's kept run under a name of its own; nothing under the one-device name, no
  // run's leftovers.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find(".report.") != std::string::npos && !name.ends_with(".pdf")) {
      files.push_back(name);
    }
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{
                       stem + ".desktop.report.html", stem + ".desktop.report.json",
                       stem + ".mobile.report.html", stem + ".mobile.report.json",
                       stem + "_p1.mobile.report.html", stem + "_p1.mobile.report.json"}));
  EXPECT_EQ(Slurp(dir + "/" + stem + ".desktop.report.html"), "<p>desktop report</p>\n");
  // The reports' one value per page is the first device's.
  auto pages = PageScores(dir + "/results.json");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].second["performance"], 41);
  EXPECT_EQ(Json::parse(Slurp(dir + "/journal/run.json"))["preset"], "mobile,desktop");
}

TEST_F(JournalRun, AKilledTwoDeviceRunResumesWithBothDevicesAndOnlyThem) {
  const std::string work = scratch_.Path() + "/work";
  fs::create_directories(work);
  // Killed while the second page is measured on its second device.
  scratch_.Write("hang", site_.Url("/p1") + " desktop");
  auto program = StartBinary(Call({site_.Url(), "--crawler", "sitemap", "--max", "3", "--preset",
                                   "mobile,desktop", "--skip", kSkipAll},
                                  work));
  ASSERT_TRUE(AppearsWithin(hung_, 120s)) << program->Out();
  program->Signal(SIGKILL);
  ASSERT_TRUE(program->Wait(30s).has_value());
  scratch_.Write("release", "");
  auto dirs = Folders(work + "/lighthouse-reports");
  ASSERT_EQ(dirs.size(), 1u);
  const std::string dir = dirs[0];
  EXPECT_FALSE(fs::exists(dir + "/journal/pages/000002.json"))
      << "a page is finished when every device has measured it";

  // Another device list than the journal's is refused, the same order included.
  for (const char* other : {"mobile", "desktop,mobile"}) {
    ProgramRun refused =
        RunBinary(Call({"--resume", dir, "--preset", other, "--skip", kSkipAll}, work));
    EXPECT_EQ(refused.Status, 1) << other << refused.Out << refused.Err;
    EXPECT_NE((refused.Out + refused.Err)
                  .find("--preset differs from the run being resumed (--preset mobile,desktop in "),
              std::string::npos)
        << refused.Out << refused.Err;
  }
  fs::remove(devices_);
  ProgramRun resumed =
      RunBinary(Call({"--resume", dir, "--preset", "mobile,desktop", "--skip", kSkipAll}, work));
  ASSERT_EQ(resumed.Status, 0) << resumed.Out << resumed.Err;
  const std::string p1 = site_.Url("/p1"), p2 = site_.Url("/p2");
  EXPECT_EQ(Lines(Slurp(devices_)), (std::vector<std::string>{p1 + " mobile", p1 + " desktop",
                                                              p2 + " mobile", p2 + " desktop"}));
  for (int position = 1; position <= 3; ++position) {
    const int perf = 41 + 10 * (position - 1);
    EXPECT_EQ(DeviceRuns(JournalPage(dir, position)),
              (std::vector<std::string>{"mobile " + std::to_string(perf),
                                        "desktop " + std::to_string(perf + 20)}))
        << position;
  }
  EXPECT_EQ(PageScores(dir + "/results.json").size(), 3u);
}

TEST_F(JournalRun, TwoDeviceShardsMergeWithEveryDevicesFilesAndOtherListsAreRefused) {
  const std::string list =
      scratch_.Write("list.txt", site_.Url("/") + "\n" + site_.Url("/p1") + "\n");
  const std::string two = scratch_.Path() + "/two", one = scratch_.Path() + "/one";
  for (const auto& d : {two, one}) fs::create_directories(d);
  for (const char* shard : {"1/2", "2/2"}) {
    ProgramRun ran = RunBinary(
        Call({"--pages", list, "--shard", shard, "--preset", "mobile,desktop", "--skip", kSkipAll},
             two));
    ASSERT_EQ(ran.Status, 0) << ran.Out << ran.Err;
  }
  ProgramRun mobileOnly =
      RunBinary(Call({"--pages", list, "--shard", "2/2", "--skip", kSkipAll}, one));
  ASSERT_EQ(mobileOnly.Status, 0) << mobileOnly.Out << mobileOnly.Err;
  auto shards = Folders(two + "/lighthouse-reports");
  auto other = Folders(one + "/lighthouse-reports");
  ASSERT_EQ(shards.size(), 2u);
  ASSERT_EQ(other.size(), 1u);

  const std::string out = scratch_.Path() + "/merged";
  ProgramRun merged = RunBinary(Call({"merge", out, shards[0], shards[1]}, scratch_.Path()));
  ASSERT_EQ(merged.Status, 0) << merged.Out << merged.Err;
  const std::string stem = "127_0_0_1_" + std::to_string(site_.Port());
  for (const std::string& page : {stem, stem + "_p1"}) {
    for (const char* device : {"mobile", "desktop"}) {
      EXPECT_EQ(Slurp(out + "/" + page + "." + device + ".report.html"),
                "<p>" + std::string(device) + " report</p>\n")
          << page << " " << device;
    }
  }
  EXPECT_EQ(DeviceRuns(JournalPage(out, 2)), (std::vector<std::string>{"mobile 51", "desktop 71"}));
  EXPECT_EQ(Json::parse(Slurp(out + "/journal/run.json"))["preset"], "mobile,desktop");

  ProgramRun refused =
      RunBinary(Call({"merge", scratch_.Path() + "/refused", shards[0], other[0]}, "/"));
  EXPECT_EQ(refused.Status, 1) << refused.Out << refused.Err;
  EXPECT_NE(refused.Out.find(other[0] + " was audited with --preset mobile, " + shards[0] +
                             " with mobile,desktop"),
            std::string::npos)
      << refused.Out;
  EXPECT_FALSE(fs::exists(scratch_.Path() + "/refused"));
}

TEST_F(JournalRun, AResumedRunRefusesABudgetRuleOfADeviceItsJournalDidNotMeasure) {
  // The journal's devices hold for the rest of the run, whatever --preset says now.
  const std::string folder = scratch_.Path() + "/interrupted";
  journal::RunHeader h;
  h.BaseURL = site_.Url();
  h.Domain = "127.0.0.1";
  h.Method = "pages";
  h.Pages = {site_.Url("/")};
  h.Categories = "performance,seo,accessibility,best-practices";
  h.Preset = "mobile";
  h.AuditDate = "2026-12-15 10:00";
  h.AuditDateISO = "2026-12-15T10:00:00+00:00";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(journal::WriteHeader(folder, h));
  const std::string budget =
      scratch_.Write("budget.json", R"([{"device": "desktop", "minScore": {"seo": 1}}])");
  ProgramRun run = RunBinary(Call({"--resume", folder, "--budget", budget}, scratch_.Path()));
  EXPECT_EQ(run.Status, 1) << run.Out << run.Err;
  const std::string all = run.Out + run.Err;
  EXPECT_NE(all.find("budget " + budget +
                     ": rule 1, device: \"desktop\" is not measured by this run (--preset "
                     "mobile)"),
            std::string::npos)
      << all;
  EXPECT_EQ(Slurp(calls_), "") << "nothing was audited";
}

}  // namespace
}  // namespace kwa::testing
