// Two runs of the built binary on the same site on 127.0.0.1, with stand-in tools that report
// other scores and findings the second time: the second run compares itself with the first
// and every kind of change reaches summary.md, results.json and the dashboard, which a real
// browser then explores.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "browser_script.h"
#include "http_server.h"
#include "platform/files.h"
#include "platform/process.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json FixtureJson(const std::string& relative) {
  return json::parse(ReadFixture(relative));
}

/// Everything from `heading` up to the next "## " heading.
std::string Section(const std::string& doc, const std::string& heading) {
  size_t start = doc.find(heading);
  if (start == std::string::npos) return "<missing " + heading + ">";
  size_t end = doc.find("\n## ", start + heading.size());
  return doc.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

/// A Lighthouse report of the about page with the given category scores and the named
/// failing-check audits failed (every other one of them passed).
std::string Report(double perf, double acc, const std::vector<std::string>& failing) {
  static const json base = FixtureJson("lighthouse/about-page.report.json");
  json r = base;
  r["categories"]["performance"]["score"] = perf;
  r["categories"]["accessibility"]["score"] = acc;
  for (const char* id :
       {"image-alt", "meta-description", "color-contrast", "is-crawlable", "document-title"}) {
    if (r["audits"].contains(id)) r["audits"][id]["score"] = 1;
  }
  for (const auto& id : failing) r["audits"][id]["score"] = 0;
  return r.dump();
}

/// One run's tools: what each stand-in reports.
struct Tools {
  std::map<std::string, std::string> lighthouse;  ///< page path → report
  std::string axe, pa11y, zap, siteone, grade;
};

class CompareRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    state_ = new State();
    State& s = *state_;
    const std::string sitemapHead =
        "<?xml version=\"1.0\"?><urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
    for (const char* p : {"/", "/about", "/old", "/new"}) {
      s.site.Page(p, "<html><head><title>Page</title></head><body>some words</body></html>");
    }
    s.observatory.Handle("/api/v2/scan", [](const TestRequest&) {
      return TestResponse{200,
                          "{\"grade\":\"" + *state_->grade.load() + "\",\"score\":70}",
                          "application/json",
                          {}};
    });

    // The first run: three pages.
    Tools first;
    first.lighthouse = {{"/", Report(0.80, 0.71, {"image-alt", "meta-description"})},
                        {"/about", Report(0.60, 0.71, {})},
                        {"/old", Report(0.90, 0.71, {})}};
    json axe = FixtureJson("extended/axe-stdout.json");  // color-contrast image-alt landmark region
    first.axe = axe.dump();
    json pa11y = FixtureJson("extended/pa11y-reporter-json.json");  // G18.Fail and H37
    first.pa11y = pa11y.dump();
    json zap = FixtureJson("extended/zap-report.json");  // CSP, X-Content-Type-Options, Modern
    first.zap = zap.dump();
    json siteone = FixtureJson("extended/siteone-output.json");  // 2 broken
    first.siteone = siteone.dump();
    first.grade = "B";

    // The second: "/old" gone, "/new" new; "/" lost 10 performance points and gained 9 in
    // accessibility, fixed image-alt and failed document-title; "/about" moved within noise.
    Tools second;
    second.lighthouse = {{"/", Report(0.70, 0.80, {"meta-description", "document-title"})},
                         {"/about", Report(0.62, 0.71, {})},
                         {"/new", Report(0.95, 0.71, {})}};
    auto& violations = axe[0]["violations"];
    for (auto it = violations.begin(); it != violations.end(); ++it) {
      if ((*it)["id"] == "image-alt") {
        (*it)["id"] = "label";
        break;
      }
    }
    second.axe = axe.dump();
    pa11y[1]["code"] = "WCAG2AA.Principle4.Guideline4_1.4_1_2.H91.A.NoContent";
    second.pa11y = pa11y.dump();
    auto& alerts = zap["site"][0]["alerts"];
    for (auto& a : alerts) {
      if (a["alert"] == "X-Content-Type-Options Header Missing") {
        a["alert"] = a["name"] = "Cookie No HttpOnly Flag";
      }
    }
    second.zap = zap.dump();
    auto& results = siteone["results"];
    results.erase(results.size() - 1);  // the broken style sheet was mended
    second.siteone = siteone.dump();
    second.grade = "A";

    s.first = Run(s, first, {"/", "/about", "/old"}, "bin1", sitemapHead);
    s.second = Run(s, second, {"/", "/about", "/new"}, "bin2", sitemapHead);
    s.secondTools = second;
    s.sitemapHead = sitemapHead;
  }

  static void TearDownTestSuite() {
    delete state_;
    state_ = nullptr;
  }

  struct State {
    TestServer site;
    TestServer observatory;
    ScratchDir scratch;
    std::atomic<const std::string*> grade{nullptr};
    std::string gradeText[3];
    ProgramRun first, second;
    Tools secondTools;
    std::string sitemapHead;
    int runs = 0;
  };

  /// One run of the binary with `tools` standing in; `paths` are listed in the sitemap.
  /// `extra` are further arguments; `cwd` the folder the run's lighthouse-reports goes in
  /// (the scratch folder unless given).
  static ProgramRun Run(State& s, const Tools& tools, const std::vector<std::string>& paths,
                        const std::string& binName, const std::string& sitemapHead,
                        const std::vector<std::string>& extra = {}, const std::string& cwd = "") {
    std::string urls;
    for (const auto& p : paths) urls += "<url><loc>" + s.site.Url(p) + "</loc></url>";
    s.site.Page("/sitemap.xml", sitemapHead + urls + "</urlset>", "application/xml");
    s.gradeText[s.runs] = tools.grade;
    s.grade = &s.gradeText[s.runs];
    ++s.runs;

    FakeBin bin(s.scratch, binName);
    bin.LinkReal("cat");
    bin.AddScript("wget", "exit 0");
    bin.AddScript("sitespeed.io", "exit 0");
    std::string cases;
    for (const auto& [path, report] : tools.lighthouse) {
      const std::string file =
          s.scratch.Write(binName + "/lh" + std::to_string(cases.size()) + ".json", report);
      cases += "  '" + s.site.Url(path) + "') src='" + file + "';;\n";
    }
    bin.AddScript("lighthouse",
                  "if [ \"$1\" = --version ]; then echo 12.8.2; exit 0; fi\n"
                  "for a in \"$@\"; do case \"$a\" in --output-path=*) out=${a#--output-path=};; "
                  "esac; done\n"
                  "case \"$1\" in\n" +
                      cases +
                      "esac\n"
                      "cat \"$src\" > \"$out.report.json\"\n"
                      "echo '<html></html>' > \"$out.report.html\"\n");
    const std::string axe = s.scratch.Write(binName + "/axe.json", tools.axe);
    const std::string pa11y = s.scratch.Write(binName + "/pa11y.json", tools.pa11y);
    const std::string zap = s.scratch.Write(binName + "/zap.json", tools.zap);
    const std::string siteone = s.scratch.Write(binName + "/siteone.json", tools.siteone);
    bin.AddScript("axe", "cat '" + axe + "'");
    bin.AddScript("pa11y", "cat '" + pa11y + "'; exit 2");
    bin.AddScript("docker",
                  "case \"$*\" in\n"
                  "*zap-baseline.py*)\n"
                  "  for a in \"$@\"; do case \"$a\" in *:/zap/wrk/:rw) dir=${a%:/zap/wrk/:rw};; "
                  "esac; done\n"
                  "  cat '" +
                      zap +
                      "' > \"$dir/report.json\" ;;\n"
                      "*) cat '" +
                      siteone + "' ;;\nesac");
    std::vector<std::string> args = {s.site.Url(), "--skip", "sitespeed", "--observatory-url",
                                     s.observatory.Url()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunBinary({args, cwd.empty() ? s.scratch.Path() : cwd, {{"PATH", bin.Path()}}, {}});
  }

  /// The report folders of the two runs, oldest first.
  static std::vector<std::string> Folders() {
    std::vector<std::string> dirs;
    std::error_code ec;
    for (fs::directory_iterator it(state_->scratch.Path() + "/lighthouse-reports", ec), end;
         !ec && it != end; it.increment(ec)) {
      if (it->is_directory()) dirs.push_back(it->path().string());  // not the history store
    }
    std::sort(dirs.begin(), dirs.end());
    return dirs;
  }

  void SetUp() override {
    ASSERT_EQ(state_->first.Status, 0) << state_->first.Out << state_->first.Err;
    ASSERT_EQ(state_->second.Status, 0) << state_->second.Out << state_->second.Err;
    dirs_ = Folders();
    ASSERT_EQ(dirs_.size(), 2u);
  }

  std::string Url(const std::string& path) const { return state_->site.Url(path); }

  static State* state_;
  std::vector<std::string> dirs_;
};

CompareRun::State* CompareRun::state_ = nullptr;

TEST_F(CompareRun, TheFirstRunHasNoBaselineTheSecondNamesTheFirst) {
  EXPECT_EQ(state_->first.Out.find("Baseline"), std::string::npos) << state_->first.Out;
  const std::string name = fs::path(dirs_[0]).filename().string();
  EXPECT_NE(state_->second.Out.find("[INFO] Baseline    : " + name + " ("), std::string::npos)
      << state_->second.Out;
  auto first = json::parse(Slurp(dirs_[0] + "/results.json"));
  EXPECT_EQ(first["comparison"], nullptr);
  EXPECT_EQ(Slurp(dirs_[0] + "/summary.md").find("## Changes since"), std::string::npos);
}

TEST_F(CompareRun, SummaryShowsEveryKindOfChange) {
  const std::string doc = Slurp(dirs_[1] + "/summary.md");
  const std::string changes = Section(doc, "## Changes since ");
  auto first = json::parse(Slurp(dirs_[0] + "/results.json"));
  const std::string date = first["site"]["date"].get<std::string>().substr(0, 16);
  EXPECT_TRUE(
      changes.starts_with("## Changes since " + date.substr(0, 10) + " " + date.substr(11) + "\n"))
      << changes;
  EXPECT_LT(doc.find("## Averages"), doc.find("## Changes since"));
  EXPECT_LT(doc.find("## Changes since"), doc.find("## Scores per page"));
  const std::string home = "`" + Url("/") + "`", about = "`" + Url("/about") + "`";
  for (const std::string& line : {
           // the averages over the two pages measured in both runs (the gone and the new
           // page left out): (80+60)/2 = 70 then (70+62)/2 = 66; accessibility 71 → 76
           std::string("_Averages over the 2 page(s) measured in both runs._\n"),
           std::string("| Performance | 70 | 🟠 66 | ▼ 4 (within noise) |\n"),
           std::string("| Accessibility | 71 | 🟠 76 | ▲ 5 |\n"),
           "### Scores up\n\n- " + home + ": Accessibility ▲ 9 (71 → 80)\n- " + about +
               ": Performance ▲ 2 (60 → 62, within noise)\n",
           "### Scores down\n\n- " + home + ": Performance ▼ 10 (80 → 70)\n",
           "- " + home + ": failing check `document-title` ",
           "- " + home + ": axe `label`\n",
           "- " + home + ": pa11y `WCAG2AA.Principle4.Guideline4_1.4_1_2.H91.A.NoContent`\n",
           std::string("- site: ZAP alert [Low] Cookie No HttpOnly Flag\n"),
           "### Fixed findings\n\n- " + home + ": failing check `image-alt` ",
           "- " + home + ": axe `image-alt`\n",
           "- " + home + ": pa11y `WCAG2AA.Principle1.Guideline1_1.1_1_1.H37`\n",
           std::string("- site: ZAP alert [Low] X-Content-Type-Options Header Missing\n"),
           "### Pages\n\n- New: `" + Url("/new") + "`\n- Gone: `" + Url("/old") + "`\n",
           std::string("### Site\n\n- Observatory grade: B → A\n- Broken links: 2 → 1 (▼ 1)\n"),
       }) {
    EXPECT_NE(changes.find(line), std::string::npos) << line << "\nin:\n" << changes;
  }
  // Failing checks are per page: the page whose checks stayed the same has none.
  EXPECT_EQ(changes.find(about + ": failing check"), std::string::npos) << changes;
}

TEST_F(CompareRun, ResultsJsonCarriesTheComparison) {
  auto doc = json::parse(Slurp(dirs_[1] + "/results.json"));
  const json& c = doc["comparison"];
  ASSERT_TRUE(c.is_object()) << doc.dump(2);
  EXPECT_EQ(c["baseline"]["folder"], fs::path(dirs_[0]).filename().string());
  EXPECT_EQ(c["baseline"]["date"], json::parse(Slurp(dirs_[0] + "/results.json"))["site"]["date"]);
  EXPECT_EQ(c["newPages"], json::array({Url("/new")}));
  EXPECT_EQ(c["gonePages"], json::array({Url("/old")}));
  ASSERT_EQ(c["pages"].size(), 2u);
  const json& home = c["pages"][0];
  EXPECT_EQ(home["url"], Url("/"));
  EXPECT_EQ(home["scores"]["performance"],
            (json{{"before", 80}, {"after", 70}, {"delta", -10}, {"withinNoise", false}}));
  EXPECT_EQ(home["scores"]["accessibility"]["delta"], 9);
  EXPECT_EQ(home["failingChecks"]["new"][0]["id"], "document-title");
  EXPECT_EQ(home["failingChecks"]["fixed"][0]["id"], "image-alt");
  EXPECT_EQ(home["axe"], (json{{"new", {"label"}}, {"fixed", {"image-alt"}}}));
  EXPECT_EQ(home["pa11y"]["fixed"], json::array({"WCAG2AA.Principle1.Guideline1_1.1_1_1.H37"}));
  EXPECT_EQ(c["pages"][1]["scores"]["performance"]["withinNoise"], true);
  EXPECT_EQ(c["averages"]["performance"]["delta"], -4);
  EXPECT_EQ(c["measuredInBoth"], 2);
  EXPECT_EQ(c["noLongerMeasured"], json::array());
  EXPECT_EQ(c["site"]["observatoryGrade"], (json{{"before", "B"}, {"after", "A"}}));
  EXPECT_EQ(c["site"]["zapAlerts"]["new"],
            json::parse(R"([{"name": "Cookie No HttpOnly Flag", "risk": "Low"}])"));
  EXPECT_EQ(c["site"]["brokenLinks"], (json{{"before", 2}, {"after", 1}}));
  EXPECT_EQ(ResultsSchemaErrors(dirs_[1] + "/results.json"), "");
}

/// The status of the group of `first`'s findings that has a member of `tool` for `rule`, or
/// "<none>".
std::string StatusOf(const json& findings, const std::string& tool, const std::string& rule) {
  for (const auto& g : findings["groups"]) {
    for (const auto& m : g["members"]) {
      if (m["tool"] == tool && m["rule"] == rule) return g["status"].get<std::string>();
    }
  }
  return "<none>";
}

TEST_F(CompareRun, FindingsGetTheirStatusAgainstTheBaselinesFindings) {
  auto first = json::parse(Slurp(dirs_[0] + "/results.json"));
  EXPECT_EQ(first["schemaVersion"], 3);
  EXPECT_EQ(first["findings"]["statusMeasured"], false) << "no baseline: nothing is new";
  for (const auto& g : first["findings"]["groups"]) EXPECT_EQ(g["status"], "unknown") << g;
  EXPECT_EQ(first["findings"]["gone"], json::array());
  EXPECT_EQ(ResultsSchemaErrors(dirs_[0] + "/results.json"), "");

  // The second run's statuses are decided on the groups the first run's results.json kept.
  auto second = json::parse(Slurp(dirs_[1] + "/results.json"));
  const json& found = second["findings"];
  EXPECT_EQ(found["statusMeasured"], true);
  EXPECT_EQ(StatusOf(found, "axe", "color-contrast"), "persisting") << found.dump(1);
  EXPECT_EQ(StatusOf(found, "axe", "label"), "new") << found.dump(1);
  EXPECT_EQ(found["pagesAudited"], 3);
}

TEST_F(CompareRun, DashboardShowsTheChangesAndLoadsNothingFromOutside) {
  const std::string page = Slurp(dirs_[1] + "/index.html");
  EXPECT_EQ(page.find("http://cdn"), std::string::npos);
  EXPECT_EQ(page.find("https://cdn"), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("<script src"), std::string::npos);
  for (const std::string& part : {
           std::string("<h2 id=\"changes-title\">Changes since "),
           "<li><code>" + Url("/") + "</code>: Performance ▼ 10 (80 → 70)</li>",
           "<li><code>" + Url("/new") + "</code></li>",
           std::string("<li>Observatory grade: B → A</li>"),
           std::string("<li><code>site</code>: ZAP alert [Low] Cookie No HttpOnly Flag</li>"),
           std::string("<span class=\"delta down\" title=\"Performance was 80 in the baseline "
                       "run\">▼ 10</span>"),
           std::string("<span class=\"delta noise\" title=\"Performance was 60 in the baseline "
                       "run; the change is within noise\">▲ 2</span>"),
           std::string("<span class=\"new-page\">new</span>"),
       }) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
}

TEST_F(CompareRun, DashboardSortsFiltersAndOpensDetailsInABrowser) {
  json seen = RunBrowserScript("dashboard.js", dirs_[1] + "/index.html");
  if (seen.contains("skip")) GTEST_SKIP() << seen["skip"];
  ASSERT_FALSE(seen.contains("error")) << seen["error"];
  const std::string home = Url("/"), about = Url("/about"), added = Url("/new");
  EXPECT_EQ(seen["initial"], json::array({home, about, added}));
  EXPECT_EQ(seen["perfAscending"], json::array({about, home, added}));  // 62, 70, 95
  EXPECT_EQ(seen["perfDescending"], json::array({added, home, about}));
  EXPECT_EQ(seen["perfSort"], "descending");
  EXPECT_EQ(seen["filtered"], json::array({about}));
  EXPECT_EQ(seen["shownText"], "1 of 3 page(s) shown");
  EXPECT_EQ(seen["bandGood"], json::array({added}));
  EXPECT_EQ(seen["detailsHiddenBefore"], true);
  EXPECT_EQ(seen["expanded"], "true");
  const std::string details = seen["detailsText"];
  for (const char* part : {"Core Web Vitals", "Opportunities", "Failing checks", "Page title",
                           "color-contrast", "WCAG2AA.Principle1.Guideline1_4.1_4_3.G18.Fail",
                           "Performance ▼ 10 (80 → 70)", "New: failing check document-title",
                           "Fixed: axe image-alt", "HTML report", "JSON report"}) {
    EXPECT_NE(details.find(part), std::string::npos) << part << "\nin:\n" << details;
  }
  EXPECT_EQ(seen["reportLink"], "./" + seen["safeName"].get<std::string>() + ".report.html");
  EXPECT_EQ(seen["closedByEnter"], true);
  EXPECT_EQ(seen["errors"], json::array()) << "script errors or requests leaving the file";
}

TEST_F(CompareRun, AHandWrittenVersion2BaselineIsComparedAsTheDeviceItNames) {
  // A results.json of version 2: no devices listed, one device, the one its preset names. Its
  // settings are the first run's; its one page scored 50 on performance.
  json site = json::parse(Slurp(dirs_[0] + "/results.json"))["site"];
  site.erase("devices");
  const json page = {
      {"url", Url("/")},
      {"audited", true},
      {"redirectedToLogin", false},
      {"scores",
       {{"performance", 50}, {"seo", 100}, {"accessibility", 80}, {"best-practices", 100}}},
      {"failingChecks", json::array()},
      {"axe", {{"state", "skipped"}, {"reason", "--skip"}, {"violations", json::array()}}},
      {"pa11y", {{"state", "skipped"}, {"reason", "--skip"}, {"issues", json::array()}}},
      {"reports", {{"html", "x.report.html"}, {"json", "x.report.json"}}}};
  const json v2 = {
      {"schemaVersion", 2},
      {"site", site},
      {"pages", json::array({page})},
      {"averages",
       {{"performance", 50}, {"seo", 100}, {"accessibility", 80}, {"best-practices", 100}}},
      {"findings",
       {{"pagesAudited", 1},
        {"statusMeasured", false},
        {"groups", json::array()},
        {"gone", json::array()}}}};
  const std::string baseline =
      state_->scratch.Write("v2/a_20261201_080000/results.json", v2.dump(2));
  const std::string folder = fs::path(baseline).parent_path().string();
  const std::string work = state_->scratch.Path() + "/third";
  fs::create_directories(work);
  ProgramRun third = Run(*state_, state_->secondTools, {"/", "/about", "/new"}, "bin3",
                         state_->sitemapHead, {"--baseline", folder}, work);
  ASSERT_EQ(third.Status, 0) << third.Out << third.Err;
  EXPECT_NE(third.Out.find("[INFO] Baseline    : a_20261201_080000 ("), std::string::npos)
      << third.Out;
  auto dirs = kwa::testing::Folders(work + "/lighthouse-reports");
  ASSERT_EQ(dirs.size(), 1u);

  const std::string changes = Section(Slurp(dirs[0] + "/summary.md"), "## Changes since ");
  EXPECT_NE(changes.find("- `" + Url("/") + "`: Performance ▲ 20 (50 → 70)"), std::string::npos)
      << changes;
  EXPECT_EQ(changes.find("new in this run"), std::string::npos) << changes;
  auto doc = json::parse(Slurp(dirs[0] + "/results.json"));
  const json& c = doc["comparison"];
  EXPECT_EQ(c["device"], "mobile");
  EXPECT_EQ(c["newDevice"], false);
  EXPECT_EQ(c["otherDevices"], json::array());
  EXPECT_EQ(c["pages"][0]["scores"]["performance"]["delta"], 20);
  EXPECT_EQ(c["newPages"], json::array({Url("/about"), Url("/new")}));
  EXPECT_EQ(doc["site"]["devices"], json::array({"mobile"}));
  EXPECT_EQ(ResultsSchemaErrors(dirs[0] + "/results.json"), "");
}

TEST_F(CompareRun, AxeFindsNoSeriousOrCriticalViolationOnTheDashboard) {
  const std::string axe = platform::LookPath("axe");
  const std::string driver = platform::LookPath("chromedriver");
  if (axe.empty() || driver.empty()) GTEST_SKIP() << "axe or chromedriver missing";
  ScratchDir tmp;
  platform::RunOptions opts;
  opts.Timeout = std::chrono::seconds(180);
  RunRequest call;
  call.Args = {"file://" + dirs_[1] + "/index.html", "--chromedriver-path", driver,
               "--chrome-options=headless,no-sandbox,disable-gpu,disable-dev-shm-usage",
               "--stdout"};
  call.Env["TMPDIR"] = tmp.Path();
  ProgramRun run = RunProgram(axe, call);
  json out = json::parse(run.Out, nullptr, false);
  ASSERT_TRUE(out.is_array() && !out.empty()) << run.Status << run.Out << run.Err;
  std::vector<std::string> serious;
  for (const auto& v : out[0]["violations"]) {
    const std::string impact = v.value("impact", "");
    if (impact == "serious" || impact == "critical") {
      serious.push_back(v["id"].get<std::string>() + " (" + impact + ")");
    }
  }
  EXPECT_TRUE(serious.empty()) << ::testing::PrintToString(serious);
  EXPECT_GT(out[0]["passes"].size(), 10u) << "axe looked at the page";
}

}  // namespace
}  // namespace kwa::testing
