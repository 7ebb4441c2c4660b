// Findings across pages and tools, end to end, on the real outputs of a four-page site that
// shares a template (tests/fixtures/findings): stand-ins for Lighthouse, axe and pa11y replay
// each page's saved report. Two runs in one working folder: the first has no baseline, a
// waiver file and a budget; the second, with axe skipped, is compared with the first.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "http_server.h"
#include "report_support.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kPages[][2] = {{"/index.html", "index"},
                                     {"/docs/intro.html", "intro"},
                                     {"/docs/guide.html", "guide"},
                                     {"/docs/api.html", "api"}};

/// The group of `key` in a results.json findings member, or null.
const Json* GroupOf(const Json& findings, const std::string& key) {
  for (const Json& g : findings["groups"]) {
    if (g["key"] == key) return &g;
  }
  return nullptr;
}

class FindingsRun : public ::testing::Test {
 protected:
  FindingsRun() : fakes_(scratch_) {
    const std::string site = std::string(kSourceDir) + "/tests/fixtures/findings/site";
    std::string sitemap =
        "<?xml version=\"1.0\"?><urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
    std::string lighthouse, axe, pa11y;
    for (const auto& [path, name] : kPages) {
      const std::string url = server_.Url(path);
      server_.Page(path, Slurp(site + path));
      sitemap += "<url><loc>" + url + "</loc></url>";
      // The saved report names the address it was made at; the run's own is this server's.
      Json report = Json::parse(ReadFixture(std::string("findings/") + name + ".report.json"));
      report["finalDisplayedUrl"] = report["finalUrl"] = report["requestedUrl"] = url;
      const std::string saved = scratch_.Write(std::string("lh/") + name + ".json", report.dump());
      const std::string fixtures = std::string(kSourceDir) + "/tests/fixtures/findings/";
      lighthouse += "  '" + url + "') report='" + saved + "';;\n";
      axe += "  '" + url + "') cat '" + fixtures + name + ".axe.json';;\n";
      pa11y += "  '" + url + "') cat '" + fixtures + name + ".pa11y.json'; exit 2;;\n";
    }
    server_.Page("/sitemap.xml", sitemap + "</urlset>", "application/xml");
    const std::string urlArg = "for a; do case \"$a\" in http://*) url=$a;; esac; done\n";
    fakes_.AddScript("lighthouse",
                     "[ \"$1\" = --version ] && { echo 12.8.2; exit 0; }\n"
                     "for a; do case \"$a\" in --output-path=*) out=${a#--output-path=};; "
                     "http://*) url=$a;; esac; done\ncase \"$url\" in\n" +
                         lighthouse +
                         "  *) exit 1;;\nesac\n"
                         "cat \"$report\" > \"$out.report.json\"\n"
                         "echo '<p>page report</p>' > \"$out.report.html\"\n");
    fakes_.AddScript("axe", urlArg + "case \"$url\" in\n" + axe + "  *) exit 1;;\nesac\n");
    fakes_.AddScript("pa11y", urlArg + "case \"$url\" in\n" + pa11y + "  *) exit 1;;\nesac\n");
    fakes_.AddFailing({"sitespeed.io", "docker", "wget"});
    env_["PATH"] = fakes_.SearchPath();
    fs::create_directories(work_);
  }

  ProgramRun Run(std::vector<std::string> args) const {
    RunRequest call;
    call.Args = std::move(args);
    call.Args.push_back(server_.Url("/"));
    call.Cwd = work_;
    call.Env = env_;
    return RunBinary(call);
  }

  ScratchDir scratch_;
  FakeBin fakes_;
  TestServer server_;
  std::map<std::string, std::string> env_;
  const std::string work_ = scratch_.Path() + "/work";
};

TEST_F(FindingsRun, GroupsWaiversBudgetsAndStatusesAcrossTwoRuns) {
  const std::string waivers = scratch_.Write("waivers.json", R"([
    {"rule": "color-contrast", "reason": "Brand colours, redesign planned", "expires": "2999-12-31"},
    {"rule": "heading-order", "reason": "Old template", "expires": "2020-01-31"}])");
  const std::string budget = scratch_.Write("budget.json", R"([
    {"maxFindings": {"accessibility.serious": 10}, "maxNewFindings": {"accessibility": 0}}])");

  // First run: no baseline, so nothing can be called new and that limit is not measured.
  ProgramRun first = Run(
      {"--skip", "observatory,zap,siteone,sitespeed", "--waivers", waivers, "--budget", budget});
  EXPECT_EQ(first.Status, 2) << first.Out << first.Err;
  EXPECT_NE((first.Out + first.Err).find("waiver 2"), std::string::npos)
      << "the expired waiver is named";
  auto dirs = Folders(work_ + "/lighthouse-reports");
  ASSERT_EQ(dirs.size(), 1u);
  const std::string junit = Slurp(dirs[0] + "/junit.xml");
  EXPECT_NE(junit.find("maxNewFindings.accessibility"), std::string::npos) << junit;
  EXPECT_NE(junit.find("not measured"), std::string::npos) << junit;
  const Json one = Json::parse(Slurp(dirs[0] + "/results.json"));
  const Json& found = one["findings"];
  EXPECT_EQ(found["pagesAudited"], 4);
  EXPECT_EQ(found["statusMeasured"], false);

  // One problem named by three tools, on every page, waived with its reason.
  const Json* contrast = GroupOf(found, "a11y:color-contrast");
  ASSERT_NE(contrast, nullptr) << found.dump(1);
  EXPECT_EQ((*contrast)["tools"], Json::array({"lighthouse", "axe", "pa11y"}));
  EXPECT_EQ((*contrast)["pages"].size(), 4u);
  EXPECT_EQ((*contrast)["status"], "unknown");
  EXPECT_EQ((*contrast)["waiver"]["reason"], "Brand colours, redesign planned");
  EXPECT_EQ((*contrast)["waiver"]["expired"], false);
  const Json* heading = GroupOf(found, "a11y:heading-order");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ((*heading)["waiver"]["expired"], true);
  // The insight and the audit it replaces are one problem; the form is not on the api page.
  const Json* blocking = GroupOf(found, "lighthouse:render-blocking-insight");
  ASSERT_NE(blocking, nullptr);
  EXPECT_EQ(GroupOf(found, "lighthouse:render-blocking-resources"), nullptr);
  const Json* label = GroupOf(found, "a11y:label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ((*label)["pages"].size(), 3u);

  const std::string summary = Slurp(dirs[0] + "/summary.md");
  const size_t fix = summary.find("## Fix first");
  ASSERT_NE(fix, std::string::npos);
  EXPECT_LT(summary.find("## Averages"), fix);
  EXPECT_LT(fix, summary.find("## Scores per page"));
  EXPECT_NE(summary.find("waived: Brand colours, redesign planned"), std::string::npos);
  const std::string csv = Slurp(dirs[0] + "/findings.csv");
  EXPECT_EQ(csv.rfind("rank,fingerprint,", 0), 0u) << csv.substr(0, 200);
  EXPECT_EQ(CountOf(csv, "\r\n"), found["groups"].size() + 1);

  // Second run, axe skipped: compared with the first. What only axe reported is not fixed for
  // it was not looked for; what the other tools still report persists.
  ProgramRun second = Run({"--skip", "observatory,zap,siteone,sitespeed,axe", "--budget", budget});
  dirs = Folders(work_ + "/lighthouse-reports");
  ASSERT_EQ(dirs.size(), 2u);
  EXPECT_EQ(second.Status, 0) << Slurp(dirs[1] + "/junit.xml");
  const Json two = Json::parse(Slurp(dirs[1] + "/results.json"));
  const Json& now = two["findings"];
  EXPECT_EQ(now["statusMeasured"], true);
  const Json* still = GroupOf(now, "a11y:color-contrast");
  ASSERT_NE(still, nullptr);
  EXPECT_EQ((*still)["status"], "persisting");
  EXPECT_EQ((*still)["fingerprint"], (*contrast)["fingerprint"]);
  EXPECT_EQ((*still)["tools"], Json::array({"lighthouse", "pa11y"}));
  bool sawRegion = false;
  for (const Json& g : now["gone"]) {
    EXPECT_NE(g["status"], "fixed") << g.dump();
    if (g["key"] == "axe:region") sawRegion = true;
  }
  EXPECT_TRUE(sawRegion) << now["gone"].dump(1);
  for (const Json& g : now["groups"]) EXPECT_NE(g["status"], "new") << g["key"];
  EXPECT_NE(Slurp(dirs[1] + "/summary.md").find("not measured again"), std::string::npos);
}

}  // namespace
}  // namespace kwa::testing
