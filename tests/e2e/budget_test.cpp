// --budget on the built binary: a site on 127.0.0.1 whose pages a stand-in Lighthouse "measures"
// by copying real reports (a fast page and a heavy one), every other tool skipped.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "http_server.h"
#include "junit_reader.h"
#include "platform/files.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

namespace fs = std::filesystem;

const char* kSkipAll = "observatory,zap,siteone,axe,pa11y,sitespeed";

/// Everything from `heading` up to the next "## " heading.
std::string Section(const std::string& doc, const std::string& heading) {
  size_t start = doc.find(heading);
  if (start == std::string::npos) return "<missing " + heading + ">";
  size_t end = doc.find("\n## ", start + heading.size());
  return doc.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

/// A site served from 127.0.0.1 listing its pages in a sitemap.
void ServeSite(TestServer& server, const std::vector<std::string>& paths) {
  std::string urls;
  for (const auto& p : paths) {
    server.Page(p, "<html><head><title>Page</title></head><body>some words</body></html>");
    urls += "<url><loc>" + server.Url(p) + "</loc></url>";
  }
  server.Page("/sitemap.xml",
              "<?xml version=\"1.0\"?><urlset "
              "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">" +
                  urls + "</urlset>",
              "application/xml");
}

class BudgetRun : public ::testing::Test {
 protected:
  void SetUp() override { ServeSite(site_, {"/", "/heavy"}); }

  /// Runs the binary on `sites` with the budget `text` and every tool but Lighthouse skipped.
  /// Lighthouse is a stand-in writing the heavy page's real report for addresses ending in
  /// "/heavy" and the about page's for the others.
  ProgramRun Run(const std::vector<std::string>& sites, const std::string& text,
                 const std::vector<std::string>& more = {}, bool fresh = true) {
    if (fresh) platform::RemoveAll(scratch_.Path() + "/lighthouse-reports");
    FakeBin bin(scratch_, "bin");
    for (const char* tool : {"wget", "sitespeed.io", "axe", "pa11y", "docker"}) {
      bin.AddScript(tool, "exit 0");
    }
    bin.LinkReal("cat");
    const std::string fixtures = std::string(kSourceDir) + "/tests/fixtures/lighthouse/";
    bin.AddScript("lighthouse",
                  "if [ \"$1\" = --version ]; then echo 12.8.2; exit 0; fi\n"
                  "for a in \"$@\"; do case \"$a\" in --output-path=*) out=${a#--output-path=};; "
                  "esac; done\n"
                  "case \"$1\" in */heavy) src='" +
                      fixtures + "heavy-page.report.json';; *) src='" + fixtures +
                      "about-page.report.json';; esac\n"
                      "cat \"$src\" > \"$out.report.json\"\n"
                      "echo '<html></html>' > \"$out.report.html\"\n");
    budget_ = scratch_.Write("budget.json", text);
    std::vector<std::string> args = sites;
    args.insert(args.end(), {"--budget", budget_, "--skip", kSkipAll});
    args.insert(args.end(), more.begin(), more.end());
    return RunBinary({args, scratch_.Path(), {{"PATH", bin.Path()}}, {}});
  }

  /// The report folder of the site served by `server` in the last run.
  std::string ReportDir(const TestServer& server) {
    const std::string prefix = "127.0.0.1:" + std::to_string(server.Port()) + "_";
    std::error_code ec;
    for (fs::directory_iterator it(scratch_.Path() + "/lighthouse-reports", ec), end;
         !ec && it != end; it.increment(ec)) {
      if (it->is_directory() && it->path().filename().string().starts_with(prefix)) {
        return it->path().string();
      }
    }
    return "<no report folder for " + prefix + ">";
  }

  TestServer site_;
  ScratchDir scratch_;
  std::string budget_;
};

TEST_F(BudgetRun, AFailedErrorLimitGivesExitStatusTwoTheBudgetSectionAndJUnit) {
  const std::string home = site_.Url("/"), heavy = site_.Url("/heavy");
  ProgramRun run = Run({site_.Url()}, R"([
    {"match": "/heavy$", "minScore": {"performance": 90}, "maxMetric": {"lcp": 2500}},
    {"level": "warn", "minScore": {"seo": 90}},
    {"maxAxe": {"total": 0}},
    {"minObservatoryGrade": "B", "allowMissing": true}
  ])");
  ASSERT_EQ(run.Status, 2) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("[ERR]  Budget failed: 4 error(s), 1 warning(s) in 7 assertion(s)"),
            std::string::npos)
      << run.Out;

  const std::string dir = ReportDir(site_);
  const std::string doc = Slurp(dir + "/summary.md");
  EXPECT_EQ(Section(doc, "## Budget"),
            "## Budget\n\n❌ Budget `" + budget_ +
                "`: **4 error(s), 1 warning(s)** in 7 assertion(s).\n\n"
                "| Page | Rule | Limit | Actual | Level |\n"
                "|------|:----:|-------|--------|:-----:|\n"
                "| `" +
                home + "` | 2 | minScore.seo ≥ 90 | 45 | warn |\n| `" + home +
                "` | 3 | maxAxe.total ≤ 0 | not measured (axe skipped: --skip) | error |\n| `" +
                heavy + "` | 1 | minScore.performance ≥ 90 | 46 | error |\n| `" + heavy +
                "` | 1 | maxMetric.lcp ≤ 2500 ms | 27653.063 ms | error |\n| `" + heavy +
                "` | 3 | maxAxe.total ≤ 0 | not measured (axe skipped: --skip) | error |\n\n"
                "_1 limit(s) not measured and passed because their rule allows it "
                "(`allowMissing`)._\n\n");
  EXPECT_LT(doc.find("## Budget"), doc.find("## Averages"));

  const std::string index = Slurp(dir + "/index.html");
  EXPECT_NE(index.find("<section class=\"budget fail\">"), std::string::npos);
  EXPECT_NE(index.find("<strong>4 error(s), 1 warning(s)</strong> in 7 assertion(s)"),
            std::string::npos);

  auto junit = ReadJUnit(dir + "/junit.xml");
  ASSERT_TRUE(junit) << junit.error().Message;
  ASSERT_EQ((*junit)["suites"].size(), 1u);
  const auto& suite = (*junit)["suites"][0];
  EXPECT_EQ(suite["name"], site_.Url());
  EXPECT_EQ(suite["tests"], 6);
  EXPECT_EQ(suite["failures"], 3);
  std::vector<std::string> cases;
  for (const auto& c : suite["cases"]) {
    cases.push_back(c["classname"].get<std::string>() + " " + c["name"].get<std::string>() + " " +
                    std::to_string(c["results"].size()));
  }
  EXPECT_EQ(cases,
            (std::vector<std::string>{home + " rule 2 0", home + " rule 3 1", heavy + " rule 1 2",
                                      heavy + " rule 2 0", heavy + " rule 3 1", "site rule 4 0"}));
  EXPECT_EQ(suite["cases"][5]["out"],
            "PASS (not measured, allowed) minObservatoryGrade ≥ B: not measured (Observatory did "
            "not run)\n");
}

TEST_F(BudgetRun, ABudgetThatHoldsGivesExitStatusZero) {
  ProgramRun run = Run({site_.Url()}, R"([
    {"minScore": {"performance": 40, "best-practices": 80}, "maxMetric": {"cls": 0.1}}
  ])");
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("[OK]   Budget passed: all 6 assertion(s) held"), std::string::npos)
      << run.Out;
  const std::string dir = ReportDir(site_);
  EXPECT_EQ(Section(Slurp(dir + "/summary.md"), "## Budget"),
            "## Budget\n\n✅ All 6 assertion(s) of the budget `" + budget_ + "` passed.\n\n");
  auto junit = ReadJUnit(dir + "/junit.xml");
  ASSERT_TRUE(junit) << junit.error().Message;
  EXPECT_EQ((*junit)["failures"], 0);
  EXPECT_EQ((*junit)["tests"], 2);

  // Limits passed only because missing values are allowed were not measured: no failure,
  // but not "Budget passed" either.
  run = Run({site_.Url()}, R"([
    {"minScore": {"performance": 40, "best-practices": 80}, "maxMetric": {"cls": 0.1}},
    {"maxAxe": {"critical": 0}, "maxBrokenLinks": 0, "allowMissing": true}
  ])");
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
  EXPECT_EQ(run.Out.find("Budget passed"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("[WARN] Budget without errors, but not every limit was measured and "
                         "met: 3 limit(s) not measured (allowMissing) (0 error(s), 0 warning(s) "
                         "in 9 assertion(s))"),
            std::string::npos)
      << run.Out;
  EXPECT_EQ(Section(Slurp(ReportDir(site_) + "/summary.md"), "## Budget"),
            "## Budget\n\n⚠️ No limit of the budget `" + budget_ +
                "` failed in 9 assertion(s), but not every limit was measured.\n\n"
                "_3 limit(s) not measured and passed because their rule allows it "
                "(`allowMissing`)._\n\n");
}

TEST_F(BudgetRun, AFailureOnAnySiteDecidesTheExitStatus) {
  TestServer light;
  ServeSite(light, {"/"});
  // The heavy page fails the first site; the second site has no such page and passes after it.
  ProgramRun run =
      Run({site_.Url(), light.Url()}, R"([{"match": "/heavy$", "minScore": {"performance": 90}}])");
  EXPECT_EQ(run.Status, 2) << run.Out << run.Err;
  // The rule matched no page there: it checked nothing, which is a warning, not a pass.
  EXPECT_EQ(Section(Slurp(ReportDir(light) + "/summary.md"), "## Budget"),
            "## Budget\n\n⚠️ No limit of the budget `" + budget_ +
                "` failed in 0 assertion(s), but not every limit was measured.\n\n"
                "⚠️ Rule 1 matched no page: checked nothing.\n\n");
  EXPECT_NE(run.Out.find("[WARN] Budget rule 1 matched no page: it checked nothing\n"),
            std::string::npos)
      << run.Out;
  auto junit = ReadJUnit(ReportDir(light) + "/junit.xml");
  ASSERT_TRUE(junit) << junit.error().Message;
  ASSERT_EQ((*junit)["suites"][0]["cases"].size(), 1u);
  EXPECT_EQ((*junit)["suites"][0]["cases"][0]["skipped"], true);
  EXPECT_EQ((*junit)["failures"], 0);

  // A warning alone does not fail the run, and is no pass.
  run = Run({site_.Url()}, R"([{"match": "/heavy$", "level": "warn", "minScore": {"seo": 95}}])");
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_NE(run.Out.find("[WARN] Budget without errors, but not every limit was measured and "
                         "met: 1 warning(s) (0 error(s), 1 warning(s) in 1 assertion(s))"),
            std::string::npos)
      << run.Out;
}

TEST_F(BudgetRun, ARefusedBudgetStopsTheRunBeforeAnythingRuns) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {R"([{"match": "[a-z", "minScore": {"seo": 90}}])",
       "rule 1, match: not a valid regular expression: missing ]: [a-z"},
      {R"([{"minScore": {"seo": 90}}, {"maxZapAlerts": {"Critical": 0}}])",
       "rule 2, maxZapAlerts: unknown key \"Critical\" (known: High, Medium, Low, Informational)"},
  };
  for (const auto& c : cases) {
    ProgramRun run = Run({site_.Url()}, c.text);
    const std::string message = "budget " + budget_ + ": " + c.message;
    EXPECT_EQ(run.Status, 1) << run.Out;
    EXPECT_TRUE(run.Err.starts_with("Error: " + message + "\n")) << run.Err;
    EXPECT_EQ(run.Out, message + "\n");
    EXPECT_FALSE(platform::Exists(scratch_.Path() + "/lighthouse-reports"));
    EXPECT_EQ(site_.Hits("/sitemap.xml"), 0);
  }

  // A rule of a device the run does not measure could only fail: refused before the run too.
  struct DeviceCase {
    std::string text;
    std::vector<std::string> flags;
    std::string message;
  } devices[] = {
      {R"([{"minScore": {"seo": 90}}, {"device": "desktop", "minScore": {"seo": 90}}])",
       {},
       "rule 2, device: \"desktop\" is not measured by this run (--preset mobile)"},
      {R"([{"device": "mobile", "maxMetric": {"lcp": 2500}}])",
       {"--preset", "desktop"},
       "rule 1, device: \"mobile\" is not measured by this run (--preset desktop)"},
      {R"([{"device": "tablet", "minScore": {"seo": 90}}])",
       {"--preset", "desktop"},
       "rule 1, device: must be \"mobile\" or \"desktop\", got \"tablet\""},
  };
  for (const auto& c : devices) {
    ProgramRun run = Run({site_.Url()}, c.text, c.flags);
    const std::string message = "budget " + budget_ + ": " + c.message;
    EXPECT_EQ(run.Status, 1) << run.Out;
    EXPECT_TRUE(run.Err.starts_with("Error: " + message + "\n")) << run.Err;
    EXPECT_EQ(run.Out, message + "\n");
    EXPECT_FALSE(platform::Exists(scratch_.Path() + "/lighthouse-reports"));
    EXPECT_EQ(site_.Hits("/sitemap.xml"), 0);
  }
  // The device the run measures is accepted.
  ProgramRun desktop = Run({site_.Url()}, R"([{"device": "desktop", "minScore": {"seo": 0}}])",
                           {"--preset", "desktop"});
  EXPECT_EQ(desktop.Status, 0) << desktop.Out << desktop.Err;

  FakeBin bin(scratch_, "quiet");
  ProgramRun missing = RunBinary({{site_.Url(), "--budget", scratch_.Path() + "/none.json"},
                                  scratch_.Path(),
                                  {{"PATH", bin.Path()}},
                                  {}});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(missing.Out, "budget " + scratch_.Path() + "/none.json: cannot be read (open " +
                             scratch_.Path() + "/none.json: No such file or directory)\n");
}

TEST_F(BudgetRun, NewFindingsAreNotMeasuredUntilABaselineKeptThem) {
  const std::string text = R"([
    {"maxNewFindings": {"performance": 0}},
    {"maxNewFindings": {"seo": 0}, "maxFindings": {"seo": 100}, "allowMissing": true}
  ])";
  // The first run has no baseline: every finding's status is unknown, not new.
  ProgramRun run = Run({site_.Url()}, text);
  ASSERT_EQ(run.Status, 2) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("[ERR]  Budget failed: 1 error(s), 0 warning(s) in 3 assertion(s)"),
            std::string::npos)
      << run.Out;
  const std::string first = ReportDir(site_);
  EXPECT_NE(Section(Slurp(first + "/summary.md"), "## Budget")
                .find("| site | 1 | maxNewFindings.performance ≤ 0 | not measured (no comparable "
                      "baseline to tell new findings) | error |\n"),
            std::string::npos)
      << Slurp(first + "/summary.md");
  auto junit = ReadJUnit(first + "/junit.xml");
  ASSERT_TRUE(junit) << junit.error().Message;
  const auto& cases = (*junit)["suites"][0]["cases"];
  ASSERT_EQ(cases.size(), 2u);
  EXPECT_EQ(cases[0]["classname"], "site");
  ASSERT_EQ(cases[0]["results"].size(), 1u);
  EXPECT_EQ(cases[0]["results"][0]["message"],
            "maxNewFindings.performance ≤ 0: not measured (no comparable baseline to tell new "
            "findings)");
  auto results = nlohmann::json::parse(Slurp(first + "/results.json"));
  // Every SEO group counts against maxFindings, whatever its status.
  int64_t seoGroups = 0;
  for (const auto& g : results["findings"]["groups"]) seoGroups += g["category"] == "seo";
  EXPECT_EQ(cases[1]["out"], "PASS maxFindings.seo ≤ 100: " + std::to_string(seoGroups) +
                                 "\nPASS (not measured, allowed) maxNewFindings.seo ≤ 0: not "
                                 "measured (no comparable baseline to tell new findings)\n");
  EXPECT_EQ(results["findings"]["statusMeasured"], false);
  EXPECT_EQ(results["budget"]["assertions"][0]["key"], "maxNewFindings.performance");
  EXPECT_EQ(results["budget"]["assertions"][0]["reason"], "not measured");
  EXPECT_EQ(ResultsSchemaErrors(first + "/results.json"), "");

  // The second run of the same pages compares with the first, which kept its findings:
  // nothing is new, and every limit is measured.
  // Named as an older run, so the second one's folder can never take its name.
  const std::string older = scratch_.Path() +
                            "/lighthouse-reports/127.0.0.1:" + std::to_string(site_.Port()) +
                            "_20000101_000000";
  fs::rename(first, older);
  run = Run({site_.Url()}, text, {}, false);
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("Baseline    : " + fs::path(older).filename().string()), std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("[OK]   Budget passed: all 3 assertion(s) held"), std::string::npos)
      << run.Out;
}

TEST_F(BudgetRun, ARefusedWaiverFileStopsTheRunBeforeAnythingRuns) {
  const std::string waivers = scratch_.Write("waivers.json", R"([
    {"fingerprint": "0123456789abcdef", "reason": "a vendor's widget", "expires": "2099-12-31"},
    {"fingerprint": "fedcba9876543210", "reason": "next sprint", "expires": "soon"}
  ])");
  // The loader's own words: the file, the entry and the key.
  const std::string message = "waivers " + waivers + ": waiver 2, expires: ";
  ProgramRun run = Run({site_.Url()}, R"([{"minScore": {"seo": 1}}])", {"--waivers", waivers});
  EXPECT_EQ(run.Status, 1) << run.Out;
  EXPECT_TRUE(run.Err.starts_with("Error: " + message)) << run.Err;
  EXPECT_TRUE(run.Out.starts_with(message)) << run.Out;
  EXPECT_FALSE(platform::Exists(scratch_.Path() + "/lighthouse-reports"));
  EXPECT_EQ(site_.Hits("/sitemap.xml"), 0);

  // merge refuses it too, before reading any folder.
  FakeBin bin(scratch_, "quiet");
  ProgramRun merge = RunBinary(
      {{"merge", scratch_.Path() + "/merged", scratch_.Path() + "/none", "--waivers", waivers},
       scratch_.Path(),
       {{"PATH", bin.Path()}},
       {}});
  EXPECT_EQ(merge.Status, 1) << merge.Out << merge.Err;
  EXPECT_TRUE(merge.Err.starts_with("Error: " + message)) << merge.Err;
  EXPECT_FALSE(platform::Exists(scratch_.Path() + "/merged"));
}

}  // namespace
}  // namespace kwa::testing
