#include "report/html.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "browser_script.h"
#include "discovery/page_facts.h"
#include "findings_support.h"
#include "platform/files.h"
#include "platform/process.h"
#include "test_support.h"

namespace kwa::report {
namespace {

using testing::CountOf;
using testing::ScratchDir;
using testing::Slurp;

config::Config ConfigIn(const std::string& dir) {
  config::Config cfg;
  cfg.ReportDir = dir;
  cfg.Domain = "example.org";
  cfg.BaseURL = "https://www.example.org";
  cfg.AuditDate = "2025-01-12 14:03";
  cfg.LHVersion = " 12.8.2\n";
  return cfg;
}

audit::AuditResult ScoredPage() {
  audit::AuditResult r;
  r.URL = "https://www.example.org/about";
  r.SafeName = "www_example_org_about";
  r.Lighthouse.Performance = 0.97;
  r.Lighthouse.SEO = 0.895;
  r.Lighthouse.Accessibility = 0.42;
  r.Lighthouse.BestPractices = 1.0;
  r.Facts.StatusCode = discovery::WholeFactFromText("200");
  r.Facts.Indexability = discovery::IndexFactFromText("Non-Indexable");
  r.Facts.WordCount = discovery::WholeFactFromText("512");
  r.Facts.TitleLength = discovery::WholeFactFromText("48");
  r.ObservatoryGrade = "a+";
  r.AxeViolations.resize(6);
  r.Pa11yIssues = {{"x", "error", ""}, {"y", "Error", ""}};
  r.Sitespeed = {"120 ms", "900 ms", "N/A", 73};
  r.Lighthouse.Audited = true;
  r.AxeRun = r.Pa11yRun = r.SitespeedRun = audit::ToolRun::Ran();
  return r;
}

/// The results table after its head: one body per page, its row and its details row.
std::string ResultRows(const std::string& page) {
  auto table = page.find("class=\"results\"");
  auto b = page.find("</thead>", table);
  auto e = page.find("</table>", b);
  return page.substr(b, e - b);
}

TEST(GenerateHTML, WritesEveryColumnOfAScoredPage) {
  ScratchDir dir;
  ASSERT_TRUE(GenerateHTML({.Cfg = ConfigIn(dir.Path()), .Pages = {ScoredPage()}}));
  const std::string page = Slurp(dir.Path() + "/index.html");
  EXPECT_NE(page.find("<title>Lighthouse &amp; Screaming Frog Report — example.org</title>"),
            std::string::npos);
  // One file that works offline: nothing is loaded from anywhere.
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("<script src"), std::string::npos);
  EXPECT_EQ(page.find("https://cdn"), std::string::npos);
  EXPECT_NE(page.find("1 page(s)"), std::string::npos);
  EXPECT_NE(page.find("Lighthouse v12.8.2 · mobile</span>"), std::string::npos);
  const std::string rows = ResultRows(page);
  for (const char* cell : {
           "<td class=\"url\">https://www.example.org/about\n",
           "<span class=\"tag status-200\">200</span>",
           "<span class=\"tag non-indexable\">Non-Indexable</span>",
           "<td>512</td>",
           "<td>48</td>",
           "<span class='obs-badge obs-aplus'>a+</span>",
           "<span class=\"score green\">🟢 97</span>",
           "<span class=\"score orange\">🟠 90</span>",  // 89.5 is orange, shown rounded
           "<span class=\"score red\">🔴 42</span>",
           "<span class=\"score green\">🟢 100</span>",
           "<span class='axe-badge axe-crit'>6</span>",
           "<td>1</td>",
           "<span class='score orange'>73</span>",
           "<a class=\"rpt\" href=\"./www_example_org_about.report.html\" "
           "target=\"_blank\">View →</a>",
       }) {
    EXPECT_NE(rows.find(cell), std::string::npos) << cell;
  }
}

TEST(GenerateHTML, MissingDataShowsItsMarks) {
  ScratchDir dir;
  audit::AuditResult failed;  // a page whose Lighthouse run failed: every field at its default
  failed.URL = "https://www.example.org/broken";
  failed.SafeName = "error_www_example_org_broken";
  failed.Sitespeed = audit::SitespeedNotMeasured();
  failed.Lighthouse.Performance = audit::NoValue{};
  failed.AxeRun = audit::ToolRun::Failed("timed out after 120 s");
  failed.Pa11yRun = audit::ToolRun::Ran();
  failed.SitespeedRun = audit::ToolRun::Skipped("--skip");
  ASSERT_TRUE(GenerateHTML({.Cfg = ConfigIn(dir.Path()), .Pages = {failed}}));
  const std::string rows = ResultRows(Slurp(dir.Path() + "/index.html"));
  EXPECT_EQ(CountOf(rows, "<span class=\"score na\">❓ N/A</span>"), 4u);
  EXPECT_NE(rows.find("<span class=\"tag status-N/A\">N/A</span>"), std::string::npos);
  EXPECT_NE(rows.find("<span class=\"tag \">N/A</span>"), std::string::npos);
  EXPECT_NE(rows.find("<span class='obs-badge obs-na'>N/A</span>"), std::string::npos);
  EXPECT_NE(rows.find("https://www.example.org/broken<div class=\"not-audited\">Not audited: the "
                      "Lighthouse run failed</div>"),
            std::string::npos);
  // A tool that failed or was skipped never shows a count: only pa11y ran here.
  EXPECT_EQ(rows.find("axe-badge"), std::string::npos);
  EXPECT_NE(rows.find("<td><span class='score na' title='timed out after 120 s'>N/A</span></td>"),
            std::string::npos);
  EXPECT_NE(rows.find("<td>0</td>"), std::string::npos);
  EXPECT_NE(rows.find("<td><span class='tool-skipped'>skipped</span></td>"), std::string::npos);
  EXPECT_NE(rows.find("href=\"./error_www_example_org_broken.report.html\""), std::string::npos);
}

TEST(GenerateHTML, APageRedirectedToLoginSaysWhere) {
  ScratchDir dir;
  audit::AuditResult page = ScoredPage();
  page.FinalURL = "https://www.example.org/login?next=<x>";
  page.RedirectedToLogin = true;
  audit::AuditResult other = ScoredPage();
  other.URL = "https://www.example.org/other";
  ASSERT_TRUE(GenerateHTML({.Cfg = ConfigIn(dir.Path()), .Pages = {page, other}}));
  const std::string rows = ResultRows(Slurp(dir.Path() + "/index.html"));
  EXPECT_NE(rows.find("https://www.example.org/about<div class=\"not-audited\">Redirected to "
                      "login: https://www.example.org/login?next=&lt;x&gt;</div>"),
            std::string::npos)
      << rows;
  EXPECT_EQ(CountOf(rows, "Redirected to login"), 1u);
}

TEST(GenerateHTML, NoResultsGiveAnEmptyTable) {
  ScratchDir dir;
  ASSERT_TRUE(GenerateHTML({.Cfg = ConfigIn(dir.Path()), .Pages = {}}));
  const std::string page = Slurp(dir.Path() + "/index.html");
  EXPECT_NE(page.find("0 page(s)"), std::string::npos);
  EXPECT_EQ(CountOf(ResultRows(page), "<tr"), 0u);
  EXPECT_EQ(CountOf(page, ">URL</button></th>"), 1u);
}

TEST(GenerateHTML, SecurityBlocksShowErrorsAlertsAndTotals) {
  auto blocks = [](const audit::SiteAuditData& site) {
    ScratchDir dir;
    EXPECT_TRUE(GenerateHTML({.Cfg = ConfigIn(dir.Path()), .Pages = {}, .Site = site}));
    std::string page = Slurp(dir.Path() + "/index.html");
    return page.substr(page.find("<details>"));
  };
  audit::SiteAuditData site;
  site.ZAP.Error = "docker: not found";
  site.ZAP.Alerts = {{"High", "Stored XSS", 2}};
  site.SiteOne.Error = "SiteOne crawl failed";
  site.SiteOne.Issues = {{"https://x/y", "error", "404"}};
  std::string html = blocks(site);
  EXPECT_NE(html.find("<p class=\"muted\">Not run: docker: not found</p>"), std::string::npos);
  EXPECT_EQ(html.find("Stored XSS"), std::string::npos);
  EXPECT_EQ(html.find("No alerts found."), std::string::npos);
  EXPECT_NE(html.find("<p class=\"muted\">Not run: SiteOne crawl failed</p>"), std::string::npos);
  EXPECT_EQ(html.find("Total URLs:"), std::string::npos);

  site = {};
  html = blocks(site);
  EXPECT_NE(html.find("<p class=\"ok\">No alerts found.</p>"), std::string::npos);
  EXPECT_NE(html.find("<strong>Total URLs:</strong> 0 &nbsp; <strong>Broken:</strong> 0 &nbsp; "
                      "<strong>Redirects:</strong> 0"),
            std::string::npos);
  EXPECT_EQ(html.find("<th>Severity</th>"), std::string::npos);

  site.ZAP.Alerts = {{"High", "Stored XSS", 2}, {"Low", "Banner", 9}};
  site.SiteOne = {143, 3, 12, {{"https://x/y", "error", "404 Not Found"}}, ""};
  html = blocks(site);
  EXPECT_NE(html.find("<tr><td>High</td><td>Stored XSS</td><td>2</td></tr>"), std::string::npos);
  EXPECT_NE(html.find("<tr><td>Low</td><td>Banner</td><td>9</td></tr>"), std::string::npos);
  EXPECT_NE(html.find("<strong>Broken:</strong> 3"), std::string::npos);
  EXPECT_NE(html.find("<tr><td class=\"url\">https://x/y</td><td>error</td><td>404 Not "
                      "Found</td></tr>"),
            std::string::npos);
}

TEST(GenerateHTML, BudgetBlockStandsFirstAndEscapesOutsideText) {
  ScratchDir dir;
  SiteReport report{.Cfg = ConfigIn(dir.Path()), .Pages = {ScoredPage()}};
  budget::Outcome o;
  o.File = "<b>budget</b>.json";
  budget::Assertion a;
  a.Page = "https://www.example.org/?q=<script>alert(1)</script>";
  a.Rule = 2;
  a.Key = "minScore.performance";
  a.Limit = 90.0;
  a.Actual = 46.0;
  budget::Assertion grade;
  grade.Rule = 3;
  grade.Key = "minObservatoryGrade";
  grade.Limit = std::string("B");
  grade.Why = "Observatory: \"bad\" <answer>";
  grade.Severity = budget::Level::Warn;
  o.Assertions = {a, grade};
  o.UnmatchedRules = {5};
  report.Budget = o;
  ASSERT_TRUE(GenerateHTML(report));
  std::string page = Slurp(dir.Path() + "/index.html");

  const size_t block = page.find("<section class=\"budget fail\">");
  ASSERT_NE(block, std::string::npos) << page;
  EXPECT_LT(block, page.find("class=\"legend\""));
  EXPECT_LT(block, page.find("class=\"results\""));
  EXPECT_NE(page.find("<strong>1 error(s), 1 warning(s)</strong> in 2 assertion(s) of the budget "
                      "<code>&lt;b&gt;budget&lt;/b&gt;.json</code>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr class=\"error\"><td class=\"url\">https://www.example.org/?q=&lt;script"
                      "&gt;alert(1)&lt;/script&gt;</td><td>2</td><td>minScore.performance ≥ "
                      "90</td><td class=\"actual\">46</td><td class=\"level\">error</td></tr>"),
            std::string::npos)
      << page;
  EXPECT_NE(
      page.find("<tr class=\"warn\"><td class=\"url\">site</td><td>3</td>"
                "<td>minObservatoryGrade ≥ B</td><td class=\"actual\">not measured (Observatory: "
                "&#34;bad&#34; &lt;answer&gt;)</td>"),
      std::string::npos)
      << page;
  EXPECT_NE(page.find("Rule 5 matched no page: it checked nothing."), std::string::npos);
  EXPECT_EQ(CountOf(page, "<script>"), 1u) << "the dashboard's own script, nothing injected";

  report.Budget->Assertions = {report.Budget->Assertions[0]};
  report.Budget->Assertions[0].Actual = 95.0;
  report.Budget->Assertions[0].Passed = true;
  report.Budget->UnmatchedRules.clear();
  ASSERT_TRUE(GenerateHTML(report));
  page = Slurp(dir.Path() + "/index.html");
  EXPECT_NE(page.find("<section class=\"budget pass\">"), std::string::npos);
  EXPECT_NE(
      page.find("All 1 assertion(s) of the budget <code>&lt;b&gt;budget&lt;/b&gt;.json</code> "
                "passed."),
      std::string::npos);
  EXPECT_EQ(page.find("<table>\n      <thead><tr><th>Page</th>"), std::string::npos);

  report.Budget.reset();
  ASSERT_TRUE(GenerateHTML(report));
  EXPECT_EQ(Slurp(dir.Path() + "/index.html").find("class=\"budget"), std::string::npos);
}

/// Two pages with a history of three runs; the second page was first audited in this run.
SiteReport TrendReport(const std::string& dir) {
  SiteReport report{.Cfg = ConfigIn(dir), .Pages = {ScoredPage(), ScoredPage()}};
  report.Pages[1].URL = "https://www.example.org/new";
  report.Pages[1].SafeName = "www_example_org_new";
  report.Avg = {97, 90, 42, 100};
  report.Changes = compare::Comparison{};
  report.History.Runs = {
      {.Date = "2026-12-01T08:00:00Z", .Name = "v1.0", .Averages = {80, 90, 40, 100}},
      {.Date = "2026-12-02T08:00:00Z",
       .Name = "<b>v1.1</b>",
       .Averages = {85, std::nullopt, 41, 100}},
      {.Date = "2026-12-03T08:00:00Z", .Name = "v1.2", .Averages = {97, 90, 42, 100}},
  };
  report.History.Pages["https://www.example.org/about"] = {
      {80, 90, 40, 100}, {85, std::nullopt, 41, 100}, {97, 90, 42, 100}};
  report.History.Pages["https://www.example.org/new"] = {{}, {}, {97, 90, 42, 100}};
  report.History.Source = "sqlite:<history>.sqlite";
  return report;
}

TEST(GenerateHTMLTrend, APanelAfterTheAveragesAndATrendInEachPagesDetails) {
  ScratchDir dir;
  const SiteReport report = TrendReport(dir.Path());
  ASSERT_TRUE(GenerateHTML(report));
  const std::string page = Slurp(dir.Path() + "/index.html");
  EXPECT_EQ(CountOf(page, "<section class=\"trend\""), 1u);
  const size_t cards = page.find("<section class=\"cards\""),
               trend = page.find("<section class=\"trend\""),
               changes = page.find("<section class=\"changes\""),
               fixFirst = page.find("<section class=\"fix-first\"");
  EXPECT_LT(cards, trend);
  EXPECT_LT(trend, changes);
  EXPECT_LT(changes, fixFirst);
  EXPECT_NE(page.find("The category averages of the last 3 runs of this site"), std::string::npos);
  EXPECT_NE(page.find("Read from the history in <code>sqlite:&lt;history&gt;.sqlite</code>."),
            std::string::npos);
  EXPECT_NE(page.find("<svg class=\"trend-svg\""), std::string::npos);
  EXPECT_EQ(page.find("<b>v1.1"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;v1.1&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(CountOf(page, "<script>"), 1u) << "the dashboard's own script, nothing added";

  // Each page's trend sits in its own details row.
  const std::string rows = ResultRows(page);
  const size_t first = rows.find("id=\"details-0\""), second = rows.find("id=\"details-1\"");
  ASSERT_NE(second, std::string::npos);
  const std::string about = rows.substr(first, second - first), fresh = rows.substr(second);
  EXPECT_EQ(CountOf(about, "<section class=\"page-trend\">"), 1u);
  EXPECT_EQ(CountOf(about, "<svg class=\"spark\""), 4u);
  EXPECT_EQ(CountOf(fresh, "<section class=\"page-trend\">"), 1u);
  EXPECT_EQ(CountOf(fresh, "<svg class=\"spark\""), 0u);
  EXPECT_NE(fresh.find("No trend: the page was scored in fewer than two of the last 3 runs."),
            std::string::npos);
}

TEST(GenerateHTMLTrend, BelowTwoRunsThePageIsByteForByteAsWithoutAHistory) {
  ScratchDir dir;
  SiteReport report = TrendReport(dir.Path());
  report.History = {};
  ASSERT_TRUE(GenerateHTML(report));
  const std::string without = Slurp(dir.Path() + "/index.html");
  EXPECT_EQ(without.find("trend"), std::string::npos);

  report.History.Runs = {
      {.Date = "2026-12-03T08:00:00Z", .Name = "v1.2", .Averages = {97, 90, 42, 100}}};
  report.History.Pages["https://www.example.org/about"] = {{97, 90, 42, 100}};
  report.History.Source = "sqlite:history.sqlite";
  ASSERT_TRUE(GenerateHTML(report));
  EXPECT_EQ(Slurp(dir.Path() + "/index.html"), without);
}

TEST(GenerateHTMLTrend, TheChartFitsItsPanelAndTheSparklinesShowWhenTheDetailsOpen) {
  using nlohmann::json;
  ScratchDir dir;
  ASSERT_TRUE(GenerateHTML(TrendReport(dir.Path())));
  json seen = testing::RunBrowserScript("trend.js", dir.Path() + "/index.html");
  if (seen.contains("skip")) GTEST_SKIP() << seen["skip"];
  ASSERT_FALSE(seen.contains("error")) << seen["error"];
  const json& panel = seen["panel"];
  EXPECT_EQ(panel["inside"], true) << panel;
  EXPECT_GT(panel["chartWidth"].get<int>(), 600) << panel;
  EXPECT_GT(panel["chartHeight"].get<int>(), 150) << panel;
  EXPECT_EQ(panel["legend"],
            json::array({"Performance", "SEO", "Accessibility", "Best Practices"}));
  EXPECT_EQ(panel["points"], 11);
  EXPECT_EQ(panel["lastTitle"], "Best Practices 100 in v1.2 (this run), 2026-12-03T08:00:00Z");
  EXPECT_EQ(panel["names"], json::array({"v1.0", "<b>v1.1</b>", "v1.2"}));
  EXPECT_EQ(seen["sparksHiddenBefore"], true);
  EXPECT_EQ(
      seen["sparks"],
      json::array({json{{"width", 128}, {"height", 32}}, json{{"width", 128}, {"height", 32}},
                   json{{"width", 128}, {"height", 32}}, json{{"width", 128}, {"height", 32}}}));
  EXPECT_EQ(seen["errors"], json::array()) << "script errors or requests leaving the file";
}

/// Three pages (https://site.example/p0 .. p2) and five problems across them, ranked: one
/// named by three tools, one with savings in time and bytes, one waived, one with savings in
/// bytes only, and a broken link found on a page that is not among the audited ones.
SiteReport FixFirstReport(const std::string& dir) {
  using findings::Severity;
  using findings::Tool;
  SiteReport report{.Cfg = ConfigIn(dir)};
  for (size_t i = 0; i < 3; ++i) {
    audit::AuditResult r = ScoredPage();
    r.URL = kwa::testing::GroupPage(i);
    r.SafeName = "p" + std::to_string(i);
    report.Pages.push_back(r);
  }
  findings::Findings& f = report.Findings;
  f.PagesAudited = 3;
  f.StatusMeasured = true;
  f.Groups = {
      kwa::testing::MakeGroup("Color contrast", 3, Severity::Serious,
                              {Tool::Lighthouse, Tool::Axe, Tool::Pa11y}, std::nullopt,
                              std::nullopt, {"#nav a", ".footer p"}),
      kwa::testing::MakeGroup("Reduce unused JavaScript", 2, Severity::Moderate, {Tool::Lighthouse},
                              1234, 348160),
      kwa::testing::MakeGroup("Document language", 1, Severity::Critical, {Tool::Axe, Tool::Pa11y}),
      kwa::testing::MakeGroup("Long cache lifetimes", 2, Severity::Minor, {Tool::Lighthouse},
                              std::nullopt, 5000),
      kwa::testing::MakeGroup("Broken link", 1, Severity::Serious, {Tool::SiteOne}),
  };
  f.Groups[0].State = findings::Status::Persisting;
  f.Groups[1].Category = f.Groups[3].Category = findings::Area::Performance;
  f.Groups[2].Waiver = findings::WaiverMatch{1, "legacy template", "2027-01-01", false};
  f.Groups[4].Category = findings::Area::Links;
  f.Groups[4].Pages = {"https://other.example/linking"};
  return report;
}

/// The Fix first section of a page.
std::string FixFirstSection(const std::string& page) {
  const size_t b = page.find("<section class=\"fix-first\"");
  if (b == std::string::npos) return "<missing>";
  return page.substr(b, page.find("</section>", b) - b);
}

TEST(GenerateHTMLFixFirst, EveryGroupInATableBeforeThePagesWithWhatItSortsAndFiltersBy) {
  ScratchDir dir;
  SiteReport report = FixFirstReport(dir.Path());
  report.Changes = compare::Comparison{};
  // More groups than the summaries list: the dashboard has them all.
  for (int i = 0; i < 10; ++i) report.Findings.Groups.push_back(kwa::testing::MakeGroup("More", 1));
  ASSERT_TRUE(GenerateHTML(report));
  const std::string page = Slurp(dir.Path() + "/index.html");
  const size_t cards = page.find("<section class=\"cards\""), changes = page.find("id=\"changes\""),
               fix = page.find("<section class=\"fix-first\""),
               legend = page.find("<div class=\"legend\">"), pages = page.find("id=\"results\"");
  ASSERT_NE(fix, std::string::npos);
  EXPECT_LT(cards, fix);
  EXPECT_LT(changes, fix);
  EXPECT_LT(fix, legend);
  EXPECT_LT(legend, pages);
  const std::string section = FixFirstSection(page);
  EXPECT_EQ(CountOf(section, "<tbody class=\"group\""), 15u);
  EXPECT_NE(section.find("15 of 15 problem(s) shown"), std::string::npos);
  for (const char* part : {
           // the first group's sort and filter keys, and its row
           "<tbody class=\"group\" data-rank=\"1\" data-pages=\"3\" data-severity=\"1\" "
           "data-ms=\"-1\" data-bytes=\"-1\" data-category=\"accessibility\" data-tools=\" "
           "lighthouse axe pa11y \" data-status=\" persisting \">",
           "<summary>Color contrast</summary>",
           "<td>Accessibility</td>",
           "<td><span class=\"sev serious\">serious</span></td>",
           "<td>Lighthouse, axe, pa11y</td>",
           "<td>3 of 3 pages</td>",
           "<td class=\"status status-persisting\">persisting</td>",
           "<li><code>#nav a</code> (3 page(s))</li>",
           "Reported as <code>Lighthouse lighthouse-rule</code> <code>axe axe-rule</code> "
           "<code>pa11y pa11y-rule</code>",
           // each page links to its row in the pages table
           "<a class=\"page-link\" href=\"./index.html#details-2\" data-details=\"details-2\">"
           "https://site.example/p2</a>",
           // savings, and the waived group
           "data-ms=\"1234\" data-bytes=\"348160\"",
           "<td>~1.2 s, 340 KiB</td>",
           "<td>~5 KiB</td>",
           "data-status=\" new waived \"",
           "<td class=\"status status-waived\">waived: legacy template</td>",
           // a page that is no row of the table is named, not linked
           "<li><code>https://other.example/linking</code></li>",
           // the menus hold the values present, in their order
           "<option value=\"\">All</option><option value=\"performance\">Performance</option>"
           "<option value=\"accessibility\">Accessibility</option><option "
           "value=\"links\">Links</option></select>",
           "<option value=\"\">All</option><option value=\"lighthouse\">Lighthouse</option>"
           "<option value=\"axe\">axe</option><option value=\"pa11y\">pa11y</option><option "
           "value=\"siteone\">SiteOne</option></select>",
           "<option value=\"\">All</option><option value=\"new\">new</option><option "
           "value=\"persisting\">persisting</option><option value=\"waived\">waived</option>",
       }) {
    EXPECT_NE(section.find(part), std::string::npos) << part;
  }
  // The links go to the details rows the pages table already has.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(CountOf(page, "<tr class=\"details\" id=\"details-" + std::to_string(i) + "\""), 1u);
  }
}

TEST(GenerateHTMLFixFirst, NoGroupsSayWhyAndBringNoTable) {
  struct Case {
    int64_t audited;
    std::string sentence;
  };
  for (const Case& c : std::vector<Case>{
           {3, "No problems found on the 3 pages audited."},
           {0,
            "Nothing was measured: no tool reported on any page, so there is no list of "
            "problems."},
       }) {
    ScratchDir dir;
    SiteReport report = FixFirstReport(dir.Path());
    report.Findings.Groups.clear();
    report.Findings.PagesAudited = c.audited;
    ASSERT_TRUE(GenerateHTML(report));
    const std::string section = FixFirstSection(Slurp(dir.Path() + "/index.html"));
    EXPECT_NE(section.find("<p class=\"muted\">" + c.sentence + "</p>"), std::string::npos)
        << section;
    EXPECT_EQ(section.find("<table"), std::string::npos);
    EXPECT_EQ(section.find("<form"), std::string::npos);
  }
}

TEST(GenerateHTMLFixFirst, AStatusNotMeasuredIsSaidOnce) {
  ScratchDir dir;
  SiteReport report = FixFirstReport(dir.Path());
  report.Findings.StatusMeasured = false;
  for (auto& g : report.Findings.Groups) g.State = findings::Status::Unknown;
  report.Findings.Groups[2].Waiver->Expired = true;
  ASSERT_TRUE(GenerateHTML(report));
  const std::string section = FixFirstSection(Slurp(dir.Path() + "/index.html"));
  EXPECT_EQ(CountOf(section, "New or persisting is not known"), 1u);
  EXPECT_EQ(CountOf(section, "<td class=\"status status-unknown\"></td>"), 4u);
  EXPECT_NE(section.find("<td class=\"status status-unknown\">waiver expired on 2027-01-01</td>"),
            std::string::npos);
  EXPECT_NE(section.find("<option value=\"unknown\">unknown</option></select>"), std::string::npos);
}

TEST(GenerateHTMLFixFirst, SortsFiltersAndLinksToThePageRowsInABrowser) {
  using nlohmann::json;
  ScratchDir dir;
  ASSERT_TRUE(GenerateHTML(FixFirstReport(dir.Path())));
  json seen = testing::RunBrowserScript("fix_first.js", dir.Path() + "/index.html");
  if (seen.contains("skip")) GTEST_SKIP() << seen["skip"];
  ASSERT_FALSE(seen.contains("error")) << seen["error"];
  const std::string cc = "Color contrast", js = "Reduce unused JavaScript",
                    lang = "Document language", cache = "Long cache lifetimes",
                    link = "Broken link";
  EXPECT_EQ(seen["initial"], json::array({cc, js, lang, cache, link}));
  EXPECT_TRUE(seen["initialSort"].is_null());
  // Most pages first; equal counts keep their rank.
  EXPECT_EQ(seen["pagesFirst"], json::array({cc, js, cache, lang, link}));
  EXPECT_EQ(seen["pagesSort"], "descending");
  EXPECT_TRUE(seen["rankSortAfter"].is_null());
  EXPECT_EQ(seen["pagesSecond"], json::array({lang, link, js, cache, cc}));
  EXPECT_EQ(seen["severity"], json::array({lang, cc, link, js, cache}));
  // Time first, then bytes; no savings last.
  EXPECT_EQ(seen["savings"], json::array({js, cache, cc, lang, link}));
  EXPECT_EQ(seen["rank"], json::array({cc, js, lang, cache, link}));
  EXPECT_EQ(seen["toolPa11y"], json::array({cc, lang}));
  EXPECT_EQ(seen["shownText"], "2 of 5 problem(s) shown");
  EXPECT_EQ(seen["statusWaived"], json::array({lang}));
  EXPECT_EQ(seen["statusNew"], json::array({js, lang, cache, link}));
  EXPECT_EQ(seen["categoryPerformance"], json::array({js, cache}));
  EXPECT_EQ(seen["pageHiddenBefore"], true);
  EXPECT_EQ(seen["groupOpen"], true);
  const std::string text = seen["groupText"];
  EXPECT_NE(text.find("Pages (1)"), std::string::npos) << text;
  EXPECT_NE(text.find("https://site.example/p0"), std::string::npos) << text;
  EXPECT_EQ(seen["afterLink"], json({{"hidden", false},
                                     {"detailsHidden", false},
                                     {"expanded", "true"},
                                     {"focused", true},
                                     {"urlFilter", ""},
                                     {"shown", "3 of 3 page(s) shown"}}));
  EXPECT_EQ(seen["stillOpen"], true);
  EXPECT_EQ(seen["errors"], json::array()) << "script errors or requests leaving the file";
}

/// A run measured on mobile and desktop: four pages whose Perf orders differ per device and by
/// the gap (desktop − mobile): home 62/91 (+29), about 95/90 (−5), contact 70/98 (+28), and
/// gone 50 on mobile with its desktop run failed (no gap).
SiteReport TwoDeviceReport(const std::string& dir) {
  SiteReport report{.Cfg = ConfigIn(dir)};
  report.Cfg.Preset = "mobile,desktop";
  struct Row {
    const char* name;
    double mobile, desktop;
  };
  for (const Row& row : {Row{"home", 0.62, 0.91}, Row{"about", 0.95, 0.90},
                         Row{"contact", 0.70, 0.98}, Row{"gone", 0.50, -1}}) {
    audit::AuditResult r = ScoredPage();
    r.URL = std::string("https://www.example.org/") + row.name;
    r.SafeName = row.name;
    r.Lighthouse.Performance = row.mobile;
    r.Lighthouse.Metrics.LCP.Shown = "4.0 s";
    audit::LighthouseRun desktop;
    desktop.Device = config::Device::Desktop;
    if (row.desktop >= 0) {
      desktop = r.Lighthouse;
      desktop.Device = config::Device::Desktop;
      desktop.Performance = row.desktop;
      desktop.Metrics.LCP.Shown = "1.1 s";
    }
    r.OtherDevices = {desktop};
    report.Pages.push_back(r);
  }
  report.Avg = {69, 90, 42, 100};
  report.DeviceAvg = {{config::Device::Mobile, report.Avg},
                      {config::Device::Desktop, {93, 90, 42, 100}}};
  return report;
}

TEST(GenerateHTMLDevices, OneDeviceHasNoSwitchAndTwoHaveARadioGroupCardsPerDeviceAndBothReports) {
  ScratchDir one;
  ASSERT_TRUE(GenerateHTML({.Cfg = ConfigIn(one.Path()), .Pages = {ScoredPage()}}));
  const std::string single = Slurp(one.Path() + "/index.html");
  for (const char* absent :
       {"device-switch", "data-view", "data-v0", "device-averages", "dv-name"}) {
    EXPECT_EQ(single.find(absent), std::string::npos) << absent;
  }

  ScratchDir dir;
  ASSERT_TRUE(GenerateHTML(TwoDeviceReport(dir.Path())));
  const std::string page = Slurp(dir.Path() + "/index.html");
  EXPECT_NE(page.find("<legend>Device</legend>"), std::string::npos);
  EXPECT_NE(page.find("<label><input type=\"radio\" name=\"device\" value=\"0\" "
                      "data-name=\"mobile\"> mobile</label><label><input type=\"radio\" "
                      "name=\"device\" value=\"1\" data-name=\"desktop\"> desktop</label><label>"
                      "<input type=\"radio\" name=\"device\" value=\"both\" checked> side by "
                      "side</label>"),
            std::string::npos);
  EXPECT_NE(page.find("<table class=\"results\" id=\"results\" data-view=\"both\">"),
            std::string::npos);
  // The averages: a row of cards per device in the run's order, then the gaps.
  const size_t mobile = page.find("<div class=\"cards\" data-device=\"mobile\">"),
               desktop = page.find("<div class=\"cards\" data-device=\"desktop\">");
  ASSERT_NE(mobile, std::string::npos);
  ASSERT_NE(desktop, std::string::npos);
  EXPECT_LT(mobile, desktop);
  EXPECT_NE(page.find("<div class=\"value\">69</div>", mobile), std::string::npos);
  EXPECT_NE(page.find("<div class=\"value\">93</div>", desktop), std::string::npos);
  EXPECT_NE(page.find("<span>Gap (desktop − mobile):</span> <span>Performance <b>+24</b></span> "
                      "<span>SEO <b>0</b></span>"),
            std::string::npos);
  const std::string rows = ResultRows(page);
  for (const char* part : {
           // Each score cell: both values, what each view sorts by, and the gap.
           "<td data-v=\"62\" data-v0=\"62\" data-v1=\"91\" data-gap=\"29\"><span class=\"dv "
           "dv0\"><span class=\"dv-name\">mobile</span><span class=\"score orange\">🟠 "
           "62</span></span><span class=\"dv dv1\"><span class=\"dv-name\">desktop</span><span "
           "class=\"score green\">🟢 91</span></span><span class=\"gap\"><span "
           "class=\"dv-name\">gap</span>+29</span></td>",
           "data-v0=\"95\" data-v1=\"90\" data-gap=\"-5\"",
           "<span class=\"dv-name\">gap</span>−5</span>",
           // A device not measured: no value, no gap.
           "data-v0=\"50\" data-v1=\"-1\" data-gap=\"\"",
           "<span class=\"score na\">❓ N/A</span>",
           "<span class=\"dv-name\">gap</span>—</span>",
           // The bands of both devices, for the filters.
           "data-bands-perf=\"orange green\"",
           // Both reports linked from the row and the details; none for a failed run.
           "<a class=\"rpt\" href=\"./home.mobile.report.html\" target=\"_blank\">mobile →</a>",
           "<a class=\"rpt\" href=\"./home.desktop.report.html\" target=\"_blank\">desktop →</a>",
           "<span class=\"tool-skipped\">desktop: none</span>",
           "<p>desktop: <a href=\"./home.desktop.report.html\" target=\"_blank\">HTML report</a> · "
           "<a href=\"./home.desktop.report.json\" target=\"_blank\">JSON report</a></p>",
           "<h3>Core Web Vitals · desktop</h3>",
           "<dt>LCP</dt><dd>1.1 s</dd>",
           "<h3>Opportunities · mobile</h3>",
       }) {
    EXPECT_NE(rows.find(part), std::string::npos) << part;
  }
}

TEST(GenerateHTMLDevices, TheSwitchShowsEachDeviceOrBothAndSortsByTheDeviceOrTheGapInABrowser) {
  using nlohmann::json;
  ScratchDir dir;
  ASSERT_TRUE(GenerateHTML(TwoDeviceReport(dir.Path())));
  json seen = testing::RunBrowserScript("devices.js", dir.Path() + "/index.html");
  if (seen.contains("skip")) GTEST_SKIP() << seen["skip"];
  ASSERT_FALSE(seen.contains("error")) << seen["error"];
  const std::string home = "https://www.example.org/home", about = "https://www.example.org/about",
                    contact = "https://www.example.org/contact",
                    gone = "https://www.example.org/gone";
  EXPECT_EQ(seen["switch"]["tag"], "fieldset");
  EXPECT_EQ(seen["switch"]["legend"], "Device");
  EXPECT_EQ(seen["switch"]["radios"],
            json::array({json{{"label", "mobile"}, {"value", "0"}, {"checked", false}},
                         json{{"label", "desktop"}, {"value", "1"}, {"checked", false}},
                         json{{"label", "side by side"}, {"value", "both"}, {"checked", true}}}));
  auto expect = [&](const char* step, const char* view, const json& order, const char* sortOn,
                    const json& perfSort, const std::string& homePerf) {
    SCOPED_TRACE(step);
    const json& s = seen[step];
    EXPECT_EQ(s["view"], view) << s;
    EXPECT_EQ(s["checked"], view) << s;
    EXPECT_EQ(s["order"], order) << s;
    EXPECT_EQ(s["sortOn"], sortOn) << s;
    EXPECT_EQ(s["perfSort"], perfSort) << s;
    EXPECT_EQ(s["homePerf"], homePerf) << s;
  };
  // As a person reads it: each device's name beside its value, then the gap.
  const std::string both = "MOBILE🟠 62 DESKTOP🟢 91 GAP+29";
  expect("initial", "both", json::array({home, about, contact, gone}), "gap", nullptr, both);
  // Side by side a score column sorts by the gap, a negative gap included, no gap last.
  expect("gapAscending", "both", json::array({about, contact, home, gone}), "gap", "ascending",
         both);
  expect("gapDescending", "both", json::array({home, contact, about, gone}), "gap", "descending",
         both);
  // A device's view sorts by its own values, in the direction chosen.
  expect("desktop", "1", json::array({contact, home, about, gone}), "desktop", "descending",
         "🟢 91");
  expect("mobile", "0", json::array({about, contact, home, gone}), "mobile", "descending",
         "🟠 62");
  expect("byKeyboard", "1", json::array({contact, home, about, gone}), "desktop", "descending",
         "🟢 91");
  // The band menus follow the device shown; side by side a page in the band on any device. The
  // pages stay in the order of the view's sort.
  EXPECT_EQ(seen["greenMobile"], json::array({about}));
  EXPECT_EQ(seen["greenDesktop"], json::array({contact, home, about}));
  EXPECT_EQ(seen["greenEither"], json::array({home, contact, about}));
  EXPECT_EQ(seen["shownText"], "3 of 4 page(s) shown");
  EXPECT_EQ(seen["rowLinks"],
            json::array({json::array({"mobile →", "./home.mobile.report.html"}),
                         json::array({"desktop →", "./home.desktop.report.html"})}));
  EXPECT_EQ(seen["detailLinks"],
            json::array({"./home.mobile.report.html", "./home.mobile.report.json",
                         "./home.desktop.report.html", "./home.desktop.report.json"}));
  const std::string details = seen["detailsText"];
  EXPECT_LT(details.find("Core Web Vitals · mobile"), details.find("Core Web Vitals · desktop"))
      << details;
  EXPECT_EQ(seen["cards"],
            json::array({json::array({"mobile", json::array({"69", "90", "42", "100"})}),
                         json::array({"desktop", json::array({"93", "90", "42", "100"})})}));
  EXPECT_EQ(seen["gaps"],
            "Gap (desktop − mobile): Performance +24 SEO 0 Accessibility 0 Best Practices 0");
  EXPECT_EQ(seen["errors"], json::array()) << "script errors or requests leaving the file";
}

TEST(GenerateHTML, AnUnwritableDirectoryIsReturned) {
  ScratchDir dir;
  auto r = GenerateHTML({.Cfg = ConfigIn(dir.Path() + "/missing"), .Pages = {}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message.find("No such file or directory"), std::string::npos);
}

TEST(GenerateHTML, RendersInHeadlessChromium) {
  const std::string chromium = platform::LookPath("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
  ScratchDir dir;
  ASSERT_TRUE(GenerateHTML({.Cfg = ConfigIn(dir.Path()), .Pages = {ScoredPage(), ScoredPage()}}));
  const std::string png = dir.Path() + "/index.png";
  platform::RunOptions opts;
  opts.Timeout = std::chrono::seconds(120);
  auto run = platform::Run(chromium,
                           {"--headless", "--no-sandbox", "--disable-gpu", "--screenshot=" + png,
                            "--window-size=1400,1000", "file://" + dir.Path() + "/index.html"},
                           opts);
  ASSERT_TRUE(run && run->Ok()) << platform::RunFailure(run);
  const std::string bytes = Slurp(png);
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
  };
  EXPECT_EQ(be32(16), 1400u);  // IHDR width
  EXPECT_EQ(be32(20), 1000u);  // IHDR height
  // KWA_KEEP_SCREENSHOTS=<folder> keeps the picture for a person to look at.
  if (const char* keep = std::getenv("KWA_KEEP_SCREENSHOTS"); keep != nullptr && *keep != '\0') {
    EXPECT_TRUE(platform::WriteFile(std::string(keep) + "/index.png", bytes));
  }
}

}  // namespace
}  // namespace kwa::report
