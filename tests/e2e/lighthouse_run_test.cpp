// The first whole run: the built program against a three-page site on 127.0.0.1, with real
// Lighthouse and Chromium, checked the way a user reads the result.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "http_server.h"
#include "platform/process.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSite = std::string(kSourceDir) + "/tests/fixtures/lighthouse/site";

/// The cells of the table row that starts with the page's address in backticks, or nothing.
std::vector<std::string> Row(const std::string& doc, const std::string& url) {
  const std::string start = "| `" + url + "` |";
  size_t pos = doc.find(start);
  if (pos == std::string::npos) return {};
  std::string line = doc.substr(pos + 2, doc.find('\n', pos) - pos - 2);
  std::vector<std::string> cells;
  for (size_t from = 0; from < line.size();) {
    size_t bar = line.find(" | ", from);
    if (bar == std::string::npos) bar = line.rfind(" |");
    cells.push_back(line.substr(from, bar - from));
    from = bar + 3;
  }
  return cells;
}

/// "🟢 93", "🟠 57" or "🔴 12": a mark and a whole number, as a scored category reads.
bool IsScoreCell(const std::string& cell) {
  for (const char* mark : {"🟢 ", "🟠 ", "🔴 "}) {
    std::string m(mark);
    if (cell.starts_with(m) && cell.size() > m.size() &&
        cell.find_first_not_of("0123456789", m.size()) == std::string::npos) {
      return true;
    }
  }
  return false;
}

/// Everything from `heading` up to the next "## " heading.
std::string Section(const std::string& doc, const std::string& heading) {
  size_t start = doc.find(heading);
  if (start == std::string::npos) return "";
  size_t end = doc.find("\n## ", start + heading.size());
  return doc.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

/// One page's block inside a section: from its "### " heading to the next heading of any level.
std::string Block(const std::string& section, const std::string& url) {
  const std::string heading = "### `" + url + "`";
  size_t start = section.find(heading);
  if (start == std::string::npos) return "";
  size_t end = section.find("\n#", start + heading.size());
  return section.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(LighthouseRun, ThreePageSiteGivesReportsAndASummaryToTrust) {
  ASSERT_FALSE(platform::LookPath("lighthouse").empty()) << "run scripts/setup.sh first";

  TestServer server;
  server.Page("/", Slurp(kSite + "/index.html"));
  server.Page("/missing-alt.html", Slurp(kSite + "/missing-alt.html"));
  server.Page("/gone", "<!DOCTYPE html><title>Not found</title><p>Nothing here.</p>",
              "text/html; charset=utf-8", 404);
  const std::string clean = server.Url("/");
  const std::string noAlt = server.Url("/missing-alt.html");
  const std::string gone = server.Url("/gone");
  server.Page("/sitemap.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
              "  <url><loc>" +
                  clean +
                  "</loc></url>\n"
                  "  <url><loc>" +
                  noAlt +
                  "</loc></url>\n"
                  "  <url><loc>" +
                  gone +
                  "</loc></url>\n"
                  "</urlset>\n",
              "application/xml");

  // The skipped tools must not be installed by the run's tool check if they are absent here:
  // stand-ins that are never started keep it from reaching for npm.
  ScratchDir scratch;
  FakeBin standIns(scratch);
  for (const char* tool : {"axe", "pa11y", "sitespeed.io", "docker"}) {
    standIns.AddScript(tool, "exit 1");
  }
  const char* path = std::getenv("PATH");
  RunRequest call;
  call.Args = {server.Url(), "--skip", "observatory,zap,siteone,axe,pa11y,sitespeed"};
  call.Cwd = scratch.Path();
  call.Env["PATH"] = std::string(path ? path : "/usr/bin:/bin") + ":" + standIns.Path();

  ProgramRun run = RunBinary(call);
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("[3/3]"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("[WARN] Lighthouse failed for: " + gone + "\n"), std::string::npos)
      << run.Out;
  EXPECT_EQ(run.Out.find("Lighthouse failed for: " + clean + "\n"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("Lighthouse failed for: " + noAlt + "\n"), std::string::npos) << run.Out;

  std::vector<fs::path> sites;
  for (const auto& e : fs::directory_iterator(scratch.Path() + "/lighthouse-reports")) {
    if (e.is_directory()) sites.push_back(e.path());  // beside them: the history store
  }
  ASSERT_EQ(sites.size(), 1u);
  const fs::path dir = sites[0];

  // Each page's own pair of reports, under the names the summary and index link to. The 404
  // page's run failed, but Lighthouse still left its reports.
  const std::string host = "127_0_0_1_" + std::to_string(server.Port());
  for (const std::string& stem : {host, host + "_missing-alt_html", host + "_gone"}) {
    EXPECT_TRUE(fs::exists(dir / (stem + ".report.json"))) << stem;
    EXPECT_TRUE(fs::exists(dir / (stem + ".report.html"))) << stem;
  }
  // Only the categories asked for are run: the option reached Lighthouse and was obeyed.
  auto report =
      nlohmann::json::parse(Slurp((dir / (host + ".report.json")).string()), nullptr, false);
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["configSettings"]["onlyCategories"],
            nlohmann::json({"performance", "seo", "accessibility", "best-practices"}));

  // results.json of a real run follows its schema, and carries the real numbers.
  const std::string results = (dir / "results.json").string();
  EXPECT_EQ(ResultsSchemaErrors(results), "");
  auto machine = nlohmann::json::parse(Slurp(results), nullptr, false);
  ASSERT_TRUE(machine.is_object());
  ASSERT_EQ(machine["pages"].size(), 3u);
  for (const auto& page : machine["pages"]) {
    if (page["url"] == gone) {
      EXPECT_EQ(page["audited"], false);
      EXPECT_EQ(page["status"], 404);
    } else {
      EXPECT_TRUE(page["scores"]["performance"].is_number_integer()) << page.dump();
      EXPECT_TRUE(page["metrics"]["lcp"].is_number()) << page.dump();
    }
  }

  const std::string doc = Slurp((dir / "summary.md").string());
  ASSERT_FALSE(doc.empty());
  EXPECT_NE(doc.find("**Pages      :** 3  \n"), std::string::npos) << doc;
  EXPECT_NE(doc.find("**Discovery  :** sitemap  \n"), std::string::npos) << doc;

  // Columns: URL, Status, Indexability, Words, Title, Meta Desc, Viewport, Perf, SEO, A11y, BP.
  auto cleanRow = Row(doc, clean);
  auto noAltRow = Row(doc, noAlt);
  auto goneRow = Row(doc, gone);
  ASSERT_EQ(cleanRow.size(), 11u) << doc;
  ASSERT_EQ(noAltRow.size(), 11u) << doc;
  ASSERT_EQ(goneRow.size(), 11u) << doc;

  EXPECT_EQ(cleanRow[1], "200");
  EXPECT_EQ(cleanRow[2], "Indexable");
  EXPECT_EQ(cleanRow[5], "Yes") << "the clean page has a meta description";
  EXPECT_EQ(cleanRow[6], "Yes") << "the clean page has a viewport";
  EXPECT_EQ(noAltRow[1], "200");
  EXPECT_EQ(noAltRow[2], "Non-Indexable");
  EXPECT_EQ(goneRow[1], "404");
  for (size_t i = 7; i < 11; ++i) {
    EXPECT_TRUE(IsScoreCell(cleanRow[i])) << cleanRow[i];
    EXPECT_TRUE(IsScoreCell(noAltRow[i])) << noAltRow[i];
    EXPECT_EQ(goneRow[i], "❓ N/A");
  }
  EXPECT_EQ(goneRow[5], "N/A");

  // The failed page has no scores to count, so each average is that of the two scored pages'
  // reports: whole-number scores (truncated), mean rounded half up.
  std::string expectedAverages = "|";
  for (const char* category : {"performance", "seo", "accessibility", "best-practices"}) {
    int64_t sum = 0;
    for (const std::string& stem : {host, host + "_missing-alt_html"}) {
      auto page = nlohmann::json::parse(Slurp((dir / (stem + ".report.json")).string()));
      sum += static_cast<int64_t>(page["categories"][category]["score"].get<double>() * 100.0);
    }
    const int64_t avg = (sum + 1) / 2;
    const char* mark = avg >= 90 ? "🟢" : avg >= 50 ? "🟠" : "🔴";
    expectedAverages += std::string(" ") + mark + " " + std::to_string(avg) + " |";
  }
  EXPECT_NE(Section(doc, "## Averages").find("\n" + expectedAverages + "\n"), std::string::npos)
      << expectedAverages << "\n"
      << doc;

  auto vitals = Row(Section(doc, "## Core Web Vitals"), clean);
  ASSERT_EQ(vitals.size(), 8u) << doc;
  EXPECT_NE(vitals[1], "N/A") << "LCP of a page Lighthouse measured";
  EXPECT_NE(vitals[1].find("\u00a0s"), std::string::npos) << vitals[1];

  const std::string checks = Section(doc, "## Quality Issues (Failing Checks)");
  const std::string noAltChecks = Block(checks, noAlt);
  EXPECT_NE(noAltChecks.find("- ❌ Image alt text\n"), std::string::npos) << checks;
  EXPECT_NE(noAltChecks.find("- ❌ Page is crawlable\n"), std::string::npos) << checks;
  // The page Lighthouse could not audit says so instead of passing for a clean one.
  EXPECT_NE(Block(checks, gone).find("_Not audited: the Lighthouse run failed._"),
            std::string::npos)
      << checks;
  EXPECT_EQ(Block(checks, clean), "") << "the clean page has no failing check: " << checks;

  EXPECT_TRUE(doc.ends_with(
      "*Generated by korvane-web-audit · Powered by Google Lighthouse & Screaming Frog*\n"));
}

}  // namespace
}  // namespace kwa::testing
