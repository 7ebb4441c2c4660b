#include "report/markdown.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "discovery/page_facts.h"
#include "findings_support.h"
#include "platform/console.h"
#include "test_support.h"

namespace kwa::report {
namespace {

using audit::AuditResult;
using audit::NoValue;
using audit::Score;
using audit::SiteAuditData;
using kwa::testing::CountOf;
using kwa::testing::ScratchDir;
using kwa::testing::Slurp;

config::Config Cfg(const ScratchDir& dir) {
  config::Config cfg;
  cfg.ReportDir = dir.Path();
  cfg.Domain = "a.example:8080";
  cfg.BaseURL = "https://a.example:8080";
  cfg.AuditDate = "2025-03-04 05:06";
  cfg.LHVersion = "12.8.2\n";
  cfg.Categories = "performance,seo";
  return cfg;
}

std::string Generate(const ScratchDir& dir, const std::vector<AuditResult>& results,
                     const SiteAuditData& site, int64_t perf = -1, int64_t seo = -1,
                     int64_t acc = -1, int64_t bp = -1, const config::Config* cfg = nullptr) {
  SiteReport report{.Cfg = cfg ? *cfg : Cfg(dir),
                    .Pages = results,
                    .Site = site,
                    .Avg = {perf, seo, acc, bp},
                    .Method = "sitemap"};
  auto status = GenerateMarkdown(report);
  EXPECT_TRUE(status.has_value()) << (status ? "" : status.error().Message);
  return Slurp(dir.Path() + "/summary.md");
}

/// Everything from `heading` up to the next "## " heading (or the end).
std::string Section(const std::string& doc, const std::string& heading) {
  size_t start = doc.find(heading);
  if (start == std::string::npos) return "<missing " + heading + ">";
  size_t end = doc.find("\n## ", start + heading.size());
  return doc.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

TEST(Markdown, WholeDocumentByteForByte) {
  ScratchDir dir;
  AuditResult good;
  good.URL = "https://a.example:8080/";
  good.SafeName = "a_example_8080";
  good.Lighthouse.Performance = 0.93;
  good.Lighthouse.SEO = 0.5;
  good.Lighthouse.Accessibility = 0.29;
  good.Lighthouse.BestPractices = 1.0;
  good.Facts.StatusCode = discovery::WholeFactFromText("200");
  good.Facts.Indexability = discovery::IndexFactFromText("Indexable");
  good.Facts.WordCount = discovery::WholeFactFromText("412");
  good.Facts.TitleLength = discovery::WholeFactFromText("31");
  good.Lighthouse.Metrics.LCP.Shown = "1.2\u00a0s";
  good.Lighthouse.Metrics.CLS.Shown = "0.01";
  good.Lighthouse.Metrics.FCP.Shown = "0.8\u00a0s";
  good.Lighthouse.Metrics.TBT.Shown = "0\u00a0ms";
  good.Lighthouse.Metrics.SI.Shown = "0.9\u00a0s";
  good.Lighthouse.Metrics.TTI.Shown = "1.3\u00a0s";
  good.Lighthouse.Metrics.PageWeight.Shown = "Total size was 12\u00a0KiB";
  good.Facts.MetaDesc = false;
  good.Facts.HasViewport = true;
  good.Lighthouse.Opportunities = {{"Render blocking requests", "Est savings of 130\u00a0ms"}};
  good.Lighthouse.FailingChecks = {"Image alt text", "Page is crawlable"};
  good.AxeViolations = {{"image-alt", "critical", "Images must have alternate text", 2}};
  good.Pa11yIssues = {{"WCAG2AA.H37", "error", "Img element missing an alt attribute."}};
  good.Sitespeed = {"120 ms", "900 ms", "", 87};
  good.Lighthouse.Audited = true;
  good.AxeRun = good.Pa11yRun = good.SitespeedRun = audit::ToolRun::Ran();

  AuditResult failed;
  failed.URL = "https://a.example:8080/gone";
  failed.SafeName = "error_a_example_8080_gone";
  failed.Lighthouse.SEO = NoValue{};
  failed.Facts.StatusCode = discovery::WholeFactFromText("404");
  failed.Facts.Indexability = discovery::IndexFactFromText("Non-Indexable");
  failed.Sitespeed = audit::SitespeedNotMeasured();
  failed.AxeRun = failed.Pa11yRun = audit::ToolRun::Ran();
  failed.SitespeedRun = audit::ToolRun::Failed("no summary written (exit status 1)");

  SiteAuditData site;
  site.Observatory = {"B+", "80", ""};
  site.ZAP.Alerts = {{"Medium", "Content Security Policy (CSP) Header Not Set", 3},
                     {"Low", "Server Leaks Version Information", 1}};
  site.SiteOne = {3, 1, 1, {{"https://a.example:8080/gone", "error", "HTTP 404"}}, ""};

  console::Capture out;
  const std::string doc = Generate(dir, {good, failed}, site, 93, 50, 28, -1);
  EXPECT_EQ(out.Text(), "") << "the writer prints nothing";

  const std::string expected =
      "# Web Audit Report — a.example:8080\n"
      "\n"
      "**Date       :** 2025-03-04 05:06  \n"
      "**Site       :** https://a.example:8080  \n"
      "**Pages      :** 2  \n"
      "**Discovery  :** sitemap  \n"
      "**Lighthouse :** v12.8.2  \n"
      "**Categories :** performance,seo\n"
      "\n"
      "## Averages\n"
      "\n"
      "| Performance | SEO | Accessibility | Best Practices |\n"
      "|:-----------:|:---:|:-------------:|:--------------:|\n"
      "| 🟢 93 | 🟠 50 | 🔴 28 | ❓ N/A |\n"
      "\n"
      "## Fix first\n"
      "\n"
      "_Nothing was measured: no tool reported on any page, so there is no list of problems._\n"
      "\n"
      "## Scores per page\n"
      "\n"
      "| URL | Status | Indexability | Words | Title | Meta Desc | Viewport | Perf | SEO | A11y | "
      "BP |\n"
      "|-----|:------:|:------------:|:-----:|:-----:|:---------:|:--------:|:----:|:---:|:----:|:"
      "--:|\n"
      "| `https://a.example:8080/` | 200 | Indexable | 412 | 31 | No | Yes | 🟢 93 | 🟠 50 | "
      "🔴 "
      "29 "
      "| 🟢 100 |\n"
      "| `https://a.example:8080/gone` | 404 | Non-Indexable | N/A | N/A | N/A | N/A | ❓ N/A | ❓ "
      "N/A | ❓ N/A | ❓ N/A |\n"
      "\n"
      "## Core Web Vitals\n"
      "\n"
      "| URL | LCP | CLS | FCP | TBT | Speed Index | TTI | Page Weight |\n"
      "|-----|:---:|:---:|:---:|:---:|:-----------:|:---:|:-----------:|\n"
      "| `https://a.example:8080/` | 1.2\u00a0s | 0.01 | 0.8\u00a0s | 0\u00a0ms | 0.9\u00a0s | "
      "1.3\u00a0s | Total size was 12\u00a0KiB |\n"
      "| `https://a.example:8080/gone` | N/A | N/A | N/A | N/A | N/A | N/A | N/A |\n"
      "\n"
      "## Top Optimisation Opportunities\n"
      "\n"
      "### `https://a.example:8080/`\n"
      "\n"
      "- **Render blocking requests** — Est savings of 130\u00a0ms\n"
      "\n"
      "### `https://a.example:8080/gone`\n"
      "\n"
      "_Not audited: the Lighthouse run failed._\n"
      "\n"
      "## Quality Issues (Failing Checks)\n"
      "\n"
      "### `https://a.example:8080/`\n"
      "\n"
      "- ❌ Image alt text\n"
      "- ❌ Page is crawlable\n"
      "\n"
      "### `https://a.example:8080/gone`\n"
      "\n"
      "_Not audited: the Lighthouse run failed._\n"
      "\n"
      "## 🔒 Security Analysis\n"
      "\n"
      "### Mozilla HTTP Observatory\n"
      "\n"
      "**Grade:** B+ &nbsp; **Score:** 80/100\n"
      "\n"
      "Full report: https://developer.mozilla.org/en-US/observatory/analyze?host=a.example:8080\n"
      "\n"
      "### OWASP ZAP Baseline Scan\n"
      "\n"
      "| Risk | Alert | Count |\n"
      "|:----:|-------|:-----:|\n"
      "| Medium | Content Security Policy (CSP) Header Not Set | 3 |\n"
      "| Low | Server Leaks Version Information | 1 |\n"
      "\n"
      "## ♿ Extended Accessibility\n"
      "\n"
      "### `https://a.example:8080/`\n"
      "\n"
      "**axe-core violations** (top 5):\n"
      "\n"
      "- `image-alt` [critical] — Images must have alternate text (2 node(s))\n"
      "\n"
      "**Pa11y errors** (top 10):\n"
      "\n"
      "- [error] `WCAG2AA.H37` — Img element missing an alt attribute.\n"
      "\n"
      "## ⚡ sitespeed.io Supplement\n"
      "\n"
      "| URL | TTFB | Fully Loaded | Speed Index | Coach |\n"
      "|-----|:----:|:------------:|:-----------:|:-----:|\n"
      "| `https://a.example:8080/` | 120 ms | 900 ms |  | 87 |\n"
      "| `https://a.example:8080/gone` | N/A | N/A | N/A | N/A |\n"
      "\n"
      "- `https://a.example:8080/gone`: sitespeed.io N/A: no summary written (exit status 1)\n"
      "\n"
      "## 🔗 SiteOne Crawler\n"
      "\n"
      "**Total:** 3 &nbsp; **Broken:** 1 &nbsp; **Redirects:** 1\n"
      "\n"
      "| URL | Severity | Message |\n"
      "|-----|:--------:|--------|\n"
      "| `https://a.example:8080/gone` | error | HTTP 404 |\n"
      "\n"
      "## Legend\n"
      "- 🟢 90–100 : Excellent\n"
      "- 🟠 50–89  : Needs improvement\n"
      "- 🔴 0–49   : Critical\n"
      "\n"
      "---\n"
      "*Generated by korvane-web-audit · Powered by Google Lighthouse & Screaming Frog*\n";
  EXPECT_EQ(doc, expected);

  struct stat st {};
  ASSERT_EQ(::stat((dir.Path() + "/summary.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0044) << "others may read the summary, not write it";
}

TEST(Markdown, NoPagesAndNoToolsStillGiveEverySection) {
  ScratchDir dir;
  const std::string doc = Generate(dir, {}, SiteAuditData{});
  EXPECT_NE(doc.find("**Pages      :** 0  \n"), std::string::npos);
  EXPECT_EQ(Section(doc, "## Averages"),
            "## Averages\n\n| Performance | SEO | Accessibility | Best Practices |\n"
            "|:-----------:|:---:|:-------------:|:--------------:|\n"
            "| ❓ N/A | ❓ N/A | ❓ N/A | ❓ N/A |\n\n");
  EXPECT_EQ(Section(doc, "## Core Web Vitals"),
            "## Core Web Vitals\n\n| URL | LCP | CLS | FCP | TBT | Speed Index | TTI | Page Weight "
            "|\n|-----|:---:|:---:|:---:|:---:|:-----------:|:---:|:-----------:|\n\n");
  EXPECT_EQ(Section(doc, "## Top Optimisation"),
            "## Top Optimisation Opportunities\n\n_No critical opportunities detected._\n\n");
  EXPECT_EQ(Section(doc, "## Quality Issues"),
            "## Quality Issues (Failing Checks)\n\n_All checks passed._\n\n");
  EXPECT_EQ(Section(doc, "## 🔒"),
            "## 🔒 Security Analysis\n\n### Mozilla HTTP Observatory\n\n> *Not run or "
            "unavailable*\n\n### OWASP ZAP Baseline Scan\n\n_No alerts found._\n\n");
  EXPECT_EQ(Section(doc, "## ♿"), "## ♿ Extended Accessibility\n\n");
  EXPECT_EQ(Section(doc, "## ⚡"),
            "## ⚡ sitespeed.io Supplement\n\n| URL | TTFB | Fully Loaded | Speed Index | Coach |\n"
            "|-----|:----:|:------------:|:-----------:|:-----:|\n\n");
  EXPECT_EQ(Section(doc, "## 🔗"),
            "## 🔗 SiteOne Crawler\n\n**Total:** 0 &nbsp; **Broken:** 0 &nbsp; **Redirects:** "
            "0\n\n");
}

TEST(Markdown, ErrorsWinOverResultsInTheSiteWideSections) {
  ScratchDir dir;
  SiteAuditData site;
  site.Observatory = {"A", "100", "scan failed (HTTP 500)"};
  site.ZAP = {{{"High", "SQL Injection", 1}}, "docker: exit status 125"};
  site.SiteOne.Error = "siteone-crawler: not found";
  site.SiteOne.TotalURLs = 9;
  const std::string doc = Generate(dir, {}, site);
  EXPECT_EQ(Section(doc, "## 🔒"),
            "## 🔒 Security Analysis\n\n### Mozilla HTTP Observatory\n\n"
            "> *Not run or unavailable: scan failed (HTTP 500)*\n\n"
            "### OWASP ZAP Baseline Scan\n\n> *Not run or unavailable: docker: exit status "
            "125*\n\n");
  EXPECT_EQ(Section(doc, "## 🔗"),
            "## 🔗 SiteOne Crawler\n\n> *Not run or unavailable: siteone-crawler: not found*\n\n");
}

TEST(Markdown, FindingListsAreCutAndOnlyPagesWithFindingsGetAHeading) {
  ScratchDir dir;
  AuditResult axeOnly;
  axeOnly.URL = "https://a.example/axe";
  for (int i = 1; i <= 7; ++i) {
    axeOnly.AxeViolations.push_back({"rule-" + std::to_string(i), "serious", "d", i});
  }
  AuditResult pa11yOnly;
  pa11yOnly.URL = "https://a.example/pa11y";
  for (int i = 1; i <= 12; ++i) {
    pa11yOnly.Pa11yIssues.push_back({"C" + std::to_string(i), i % 2 ? "notice" : "error", "m"});
  }
  AuditResult clean;
  clean.URL = "https://a.example/clean";

  const std::string doc = Generate(dir, {axeOnly, clean, pa11yOnly}, SiteAuditData{});
  const std::string a11y = Section(doc, "## ♿");
  EXPECT_EQ(CountOf(a11y, "### "), 2u);
  EXPECT_EQ(a11y.find("clean"), std::string::npos);
  EXPECT_EQ(CountOf(a11y, "- `rule-"), 5u);
  EXPECT_NE(a11y.find("- `rule-5` [serious] — d (5 node(s))\n\n"), std::string::npos);
  EXPECT_EQ(a11y.find("rule-6"), std::string::npos);
  EXPECT_EQ(CountOf(a11y, "**axe-core violations**"), 1u);
  EXPECT_EQ(CountOf(a11y, "**Pa11y errors**"), 1u);
  // The first ten in stored order, notices included.
  EXPECT_EQ(CountOf(a11y, "- [notice] `C"), 5u);
  EXPECT_NE(a11y.find("- [error] `C10` — m\n\n"), std::string::npos);
  EXPECT_EQ(a11y.find("`C11`"), std::string::npos);
}

/// Cells of a table row: splits on "|" not preceded by a backslash, as tables are read.
size_t CellsOf(const std::string& row) {
  size_t pipes = 0;
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '|' && (i == 0 || row[i - 1] != '\\')) ++pipes;
  }
  return pipes - 1;
}

TEST(Markdown, OutsideTextsCannotBreakTablesCodeSpansOrListItems) {
  ScratchDir dir;
  AuditResult r;
  r.URL = "https://a.example/?a=1|2&b=`x`";
  r.Facts.Indexability = discovery::IndexFactFromText("Non-Indexable: <meta> & robots");
  r.Lighthouse.Audited = true;
  r.Lighthouse.FailingChecks = {"Links are not | crawlable\nsecond line"};
  r.Sitespeed = {"1 ms", "2 ms", "3 ms", 0};
  r.SitespeedRun = audit::ToolRun::Ran();
  r.AxeRun = audit::ToolRun::Ran();
  r.Pa11yRun = audit::ToolRun::Ran();
  r.Pa11yIssues = {{"WCAG|1", "error", "line one\r\nline two | `code"}};
  SiteAuditData site;
  site.SiteOne.Issues = {{"https://a.example/|x", "error", "HTTP 500\nbody"}};
  const std::string doc = Generate(dir, {r}, site);

  // Every table row keeps its column count.
  std::istringstream lines(doc);
  size_t columns = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("|")) {
      columns = 0;
      continue;
    }
    if (columns == 0) columns = CellsOf(line);
    EXPECT_EQ(CellsOf(line), columns) << line;
  }
  EXPECT_NE(doc.find("| `` https://a.example/?a=1\\|2&b=`x` `` | N/A | Non-Indexable: \\<meta> & "
                     "robots |"),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("### `` https://a.example/?a=1|2&b=`x` ``\n"), std::string::npos);
  EXPECT_NE(doc.find("- ❌ Links are not | crawlable second line\n"), std::string::npos);
  EXPECT_NE(doc.find("- [error] `WCAG|1` — line one line two | \\`code\n"), std::string::npos);
  EXPECT_NE(doc.find("| `https://a.example/\\|x` | error | HTTP 500 body |\n"), std::string::npos);
  EXPECT_NE(doc.find(" | 1 ms | 2 ms | 3 ms | 0 |\n"), std::string::npos)
      << "a coach score of 0 is a score";
}

TEST(Markdown, ToolsThatDidNotRunNeverReadAsClean) {
  ScratchDir dir;
  auto page = [](const char* url, audit::ToolRun axe, audit::ToolRun pa11y) {
    AuditResult r;
    r.URL = url;
    r.Lighthouse.Audited = true;
    r.AxeRun = std::move(axe);
    r.Pa11yRun = std::move(pa11y);
    r.SitespeedRun = audit::ToolRun::Skipped("--skip");
    return r;
  };
  const auto ran = audit::ToolRun::Ran();

  // Both ran everywhere and found nothing: the one case that says so.
  std::string doc = Generate(dir, {page("https://a.example/", ran, ran)}, SiteAuditData{});
  EXPECT_EQ(Section(doc, "## ♿"),
            "## ♿ Extended Accessibility\n\n_No extended accessibility issues found._\n\n");
  EXPECT_NE(doc.find("| `https://a.example/` | skipped | skipped | skipped | skipped |"),
            std::string::npos);

  // A crash on one page is named there; a tool skipped everywhere is said once.
  doc = Generate(dir,
                 {page("https://a.example/", audit::ToolRun::Failed("timed out after 120 s"),
                       audit::ToolRun::Skipped("--skip")),
                  page("https://a.example/b", ran, audit::ToolRun::Skipped("--skip"))},
                 SiteAuditData{});
  EXPECT_EQ(Section(doc, "## ♿"),
            "## ♿ Extended Accessibility\n\n**Pa11y:** skipped  \n\n"
            "### `https://a.example/`\n\n**axe-core:** N/A: timed out after 120 s\n\n");
}

TEST(Markdown, PagesRedirectedToLoginAreSaidFirstAndMarkedInTheTable) {
  ScratchDir dir;
  AuditResult kept, lost;
  kept.URL = "https://a.example/ok";
  lost.URL = "https://a.example/account";
  lost.FinalURL = "https://a.example/login?next=%2Faccount";
  lost.RedirectedToLogin = true;
  std::string doc = Generate(dir, {kept, lost}, SiteAuditData{});
  const std::string notice =
      "> ⚠️ **1 page(s) redirected to login** — their results are the login page's (session "
      "missing or expired?):\n> - `https://a.example/account` → "
      "`https://a.example/login?next=%2Faccount`\n\n";
  ASSERT_NE(doc.find(notice), std::string::npos) << doc;
  EXPECT_LT(doc.find(notice), doc.find("## Averages"));
  EXPECT_NE(doc.find("| `https://a.example/account` ⚠️ redirected to login |"),
            std::string::npos);
  EXPECT_EQ(CountOf(doc, "redirected to login"), 2u) << "the page that was not sent away is not";

  doc = Generate(dir, {kept}, SiteAuditData{});
  EXPECT_EQ(doc.find("redirected to login"), std::string::npos);
}

TEST(Markdown, SeveralRunsShowTheirSpreadBesideTheKeptScore) {
  ScratchDir dir;
  AuditResult r;
  r.URL = "https://a.example/";
  r.Lighthouse.Audited = true;
  r.Lighthouse.Performance = 0.72;
  r.Lighthouse.SEO = 1.0;
  r.Lighthouse.Runs = {{68, 100, std::nullopt, std::nullopt},
                       {72, 100, std::nullopt, std::nullopt},
                       {75, 100, std::nullopt, std::nullopt}};
  config::Config cfg = Cfg(dir);
  cfg.Runs = 3;
  cfg.Preset = "desktop";
  const std::string doc = Generate(dir, {r}, SiteAuditData{}, -1, -1, -1, -1, &cfg);
  EXPECT_NE(doc.find("| 🟠 72 (68–75) | 🟢 100 (100–100) | ❓ N/A | ❓ N/A |"),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("**Preset     :** desktop  \n**Runs       :** 3 Lighthouse runs per page"),
            std::string::npos)
      << doc;
}

/// A budget outcome with two failures (an error and a warning) on a page with a hostile
/// address, a failed site limit and a passing limit.
budget::Outcome FailedBudget(const std::string& page) {
  budget::Outcome o;
  o.File = "ci|budget`.json";
  budget::Assertion perf;
  perf.Page = page;
  perf.Rule = 1;
  perf.Key = "minScore.performance";
  perf.Limit = 90.0;
  perf.Actual = 46.0;
  budget::Assertion seo = perf;
  seo.Key = "minScore.seo";
  seo.Actual = 95.0;
  seo.Passed = true;
  budget::Assertion lcp = perf;
  lcp.Rule = 2;
  lcp.Key = "maxMetric.lcp";
  lcp.Limit = 2500.0;
  lcp.Actual = 27653.0626;
  lcp.Severity = budget::Level::Warn;
  budget::Assertion links;
  links.Rule = 3;
  links.Key = "maxBrokenLinks";
  links.Limit = 0.0;
  links.Why = "SiteOne: skipped | off";
  o.Assertions = {perf, seo, lcp, links};
  o.UnmatchedRules = {4, 6};
  return o;
}

TEST(Markdown, ABudgetFailureOnAFlowNamesItsStepAndRecorderSteps) {
  ScratchDir dir;
  SiteReport report{.Cfg = Cfg(dir), .Method = "sitemap"};
  budget::Outcome o;
  o.File = "b.json";
  budget::Assertion a;
  a.Flow = budget::FlowPlace{"search.json", "Search | basket", 2, audit::FlowMode::Timespan,
                             "steps 3–5 (click, change, keyDown)"};
  a.Rule = 1;
  a.Key = "maxMetric.tbt";
  a.Limit = 300.0;
  a.Actual = 420.0;
  o.Assertions = {a};
  report.Budget = o;
  ASSERT_TRUE(GenerateMarkdown(report));
  const std::string doc = Slurp(dir.Path() + "/summary.md");
  EXPECT_NE(doc.find("| flow \"Search \\| basket\" step 2 (timespan, steps 3–5 (click, change, "
                     "keyDown)) | 1 | maxMetric.tbt ≤ 300 ms | 420 ms | error |\n"),
            std::string::npos)
      << Section(doc, "## Budget");
}

TEST(Markdown, BudgetSectionListsTheFailuresBeforeTheAverages) {
  ScratchDir dir;
  const std::string page = "https://a.example:8080/x|y`z";
  SiteReport report{.Cfg = Cfg(dir), .Method = "sitemap"};
  report.Budget = FailedBudget(page);
  ASSERT_TRUE(GenerateMarkdown(report));
  const std::string doc = Slurp(dir.Path() + "/summary.md");
  EXPECT_EQ(Section(doc, "## Budget"),
            "## Budget\n\n❌ Budget ``ci|budget`.json``: **2 error(s), 1 warning(s)** in 4 "
            "assertion(s).\n\n"
            "| Page | Rule | Limit | Actual | Level |\n"
            "|------|:----:|-------|--------|:-----:|\n"
            "| ``https://a.example:8080/x\\|y`z`` | 1 | minScore.performance ≥ 90 | 46 | error |\n"
            "| ``https://a.example:8080/x\\|y`z`` | 2 | maxMetric.lcp ≤ 2500 ms | 27653.063 ms | "
            "warn |\n"
            "| site | 3 | maxBrokenLinks ≤ 0 | not measured (SiteOne: skipped \\| off) | error |\n"
            "\n⚠️ Rules 4, 6 matched no page: checked nothing.\n\n");
  EXPECT_LT(doc.find("## Budget"), doc.find("## Averages"));
  EXPECT_GT(doc.find("## Budget"), doc.find("**Categories :**"));

  // Only warnings failed: the table stays, under a warning mark.
  report.Budget->Assertions.erase(report.Budget->Assertions.begin());
  report.Budget->Assertions.pop_back();
  ASSERT_TRUE(GenerateMarkdown(report));
  EXPECT_NE(Slurp(dir.Path() + "/summary.md")
                .find("⚠️ Budget ``ci|budget`.json``: **0 error(s), 1 warning(s)** in 2"),
            std::string::npos);

  // Everything held: one line.
  report.Budget->Assertions.pop_back();
  report.Budget->UnmatchedRules.clear();
  ASSERT_TRUE(GenerateMarkdown(report));
  EXPECT_EQ(Section(Slurp(dir.Path() + "/summary.md"), "## Budget"),
            "## Budget\n\n✅ All 1 assertion(s) of the budget ``ci|budget`.json`` passed.\n\n");

  // No budget, no section.
  report.Budget.reset();
  ASSERT_TRUE(GenerateMarkdown(report));
  EXPECT_EQ(Slurp(dir.Path() + "/summary.md").find("## Budget"), std::string::npos);
}

/// summary.md written from `findings` (and a Changes section when `withChanges`).
std::string GenerateFindings(const ScratchDir& dir, findings::Findings f,
                             bool withChanges = false) {
  SiteReport report{.Cfg = Cfg(dir), .Avg = {90, 80, 70, 60}, .Method = "sitemap"};
  report.Findings = std::move(f);
  if (withChanges) report.Changes = compare::Comparison{};
  EXPECT_TRUE(GenerateMarkdown(report));
  return Slurp(dir.Path() + "/summary.md");
}

TEST(MarkdownFixFirst, StandsRightAfterTheAveragesWithTheTopTenAndHowManyMore) {
  ScratchDir dir;
  findings::Findings f = kwa::testing::MakeFindings(12, 20);
  f.Groups[0] = kwa::testing::MakeGroup("Reduce unused JavaScript", 20, findings::Severity::Serious,
                                        {findings::Tool::Lighthouse}, 1234, 348160);
  f.Groups[1] = kwa::testing::MakeGroup(
      "Elements must have sufficient color contrast", 19, findings::Severity::Serious,
      {findings::Tool::Lighthouse, findings::Tool::Axe, findings::Tool::Pa11y});
  f.Groups[1].State = findings::Status::Persisting;
  f.Groups[2].SavingsMs = 80;
  const std::string doc = GenerateFindings(dir, f, true);
  const size_t averages = doc.find("## Averages"), fix = doc.find("## Fix first"),
               changes = doc.find("## Changes"), scores = doc.find("## Scores per page");
  ASSERT_NE(fix, std::string::npos) << doc;
  EXPECT_LT(averages, fix);
  EXPECT_LT(fix, changes) << "before everything that followed the averages";
  EXPECT_LT(changes, scores);
  EXPECT_EQ(
      Section(doc, "## Fix first"),
      "## Fix first\n\n"
      "1. **Reduce unused JavaScript** [serious] — 20 of 20 pages · Lighthouse · saves ~1.2 s, "
      "340 KiB · new\n"
      "2. **Elements must have sufficient color contrast** [serious] — 19 of 20 pages · "
      "Lighthouse, axe, pa11y · persisting\n"
      "3. **Problem 3** [serious] — 10 of 20 pages · axe · saves ~80 ms · new\n"
      "4. **Problem 4** [serious] — 9 of 20 pages · axe · new\n"
      "5. **Problem 5** [serious] — 8 of 20 pages · axe · new\n"
      "6. **Problem 6** [serious] — 7 of 20 pages · axe · new\n"
      "7. **Problem 7** [serious] — 6 of 20 pages · axe · new\n"
      "8. **Problem 8** [serious] — 5 of 20 pages · axe · new\n"
      "9. **Problem 9** [serious] — 4 of 20 pages · axe · new\n"
      "10. **Problem 10** [serious] — 3 of 20 pages · axe · new\n"
      "\n"
      "_…and 2 more: every problem is in `index.html` and `findings.csv`._\n\n");

  // Ten or fewer: no "more" line.
  f.Groups.resize(10);
  EXPECT_EQ(GenerateFindings(dir, f).find("more: every problem"), std::string::npos);
}

TEST(MarkdownTrend, StandsBeforeTheChangesFromTwoRunsAndOneRunLeavesTheSummaryAsItWas) {
  ScratchDir dir;
  SiteReport report{.Cfg = Cfg(dir), .Avg = {90, 80, 70, 60}, .Method = "sitemap"};
  report.Changes = compare::Comparison{};
  ASSERT_TRUE(GenerateMarkdown(report));
  const std::string without = Slurp(dir.Path() + "/summary.md");

  report.History.Runs = {
      {.Date = "2026-12-01T08:00:00Z", .Name = "v1", .Averages = {90, 80, 70, 60}}};
  report.History.Source = "sqlite:history.sqlite";
  ASSERT_TRUE(GenerateMarkdown(report));
  EXPECT_EQ(Slurp(dir.Path() + "/summary.md"), without) << "one run: byte for byte as without";

  report.History.Runs.insert(
      report.History.Runs.begin(),
      {.Date = "2026-11-30T08:00:00Z", .Name = "v0", .Averages = {85, 80, 72, 60}});
  ASSERT_TRUE(GenerateMarkdown(report));
  const std::string doc = Slurp(dir.Path() + "/summary.md");
  const size_t fix = doc.find("## Fix first"), trend = doc.find("## Trend"),
               changes = doc.find("## Changes");
  ASSERT_NE(trend, std::string::npos) << doc;
  EXPECT_LT(fix, trend);
  EXPECT_LT(trend, changes);
  EXPECT_EQ(Section(doc, "## Trend"),
            "## Trend\n\n"
            "Category averages of the last 2 runs, oldest first: `v0` → `v1` (this run).\n\n"
            "- Performance: 85 → 90\n"
            "- SEO: 80 → 80\n"
            "- Accessibility: 72 → 70\n"
            "- Best Practices: 60 → 60\n\n"
            "_Read from the history in `sqlite:history.sqlite`._\n\n");
}

TEST(MarkdownFixFirst, AHostileTitleStaysOnItsLineAndReadsAsText) {
  ScratchDir dir;
  findings::Findings f = kwa::testing::MakeFindings(1, 3);
  f.Groups[0].Title = "Avoid `document.write()` <script>alert(1)</script>\n## Injected\r\n| x |";
  f.Groups[0].Waiver = findings::WaiverMatch{1, "ticket `#12`\nsecond line", "2027-01-01", false};
  const std::string doc = GenerateFindings(dir, f);
  EXPECT_EQ(Section(doc, "## Fix first"),
            "## Fix first\n\n"
            "1. **Avoid \\`document.write()\\` \\<script>alert(1)\\</script> ## Injected | x |** "
            "[serious] — 1 of 3 pages · axe · waived: ticket \\`#12\\` second line\n\n");
  EXPECT_EQ(doc.find("\n## Injected"), std::string::npos);
}

TEST(MarkdownFixFirst, StatusesWaiversAndTheGroupsGoneSinceTheBaseline) {
  ScratchDir dir;
  findings::Findings f = kwa::testing::MakeFindings(3, 3);
  f.Groups[0].Waiver = findings::WaiverMatch{1, "", "2027-01-01", false};
  f.Groups[1].Waiver = findings::WaiverMatch{2, "vendor widget", "2026-01-31", true};
  f.Groups[2].State = findings::Status::Unknown;
  f.Warnings = {"waiver 2 (vendor widget) expired on 2026-01-31: its group counts again"};
  findings::BaselineGroup gone;
  gone.Title = "Old | problem";
  f.Gone = {gone, gone, gone};
  f.Gone[1].Title = "Image alt text";
  f.Gone[2].Title = "Link names";
  f.GoneStatus = {findings::Status::Fixed, findings::Status::Unknown, findings::Status::Fixed};
  std::string doc = GenerateFindings(dir, f);
  EXPECT_EQ(Section(doc, "## Fix first"),
            "## Fix first\n\n"
            "1. **Problem 1** [serious] — 3 of 3 pages · axe · waived\n"
            "2. **Problem 2** [serious] — 2 of 3 pages · axe · new · waiver expired on 2026-01-31\n"
            "3. **Problem 3** [serious] — 1 of 3 pages · axe · status unknown\n"
            "\n"
            "**Fixed since the baseline (2):** Old | problem · Link names\n\n"
            "**Gone but not measured again (1), so not called fixed:** Image alt text\n\n"
            "> ⚠️ waiver 2 (vendor widget) expired on 2026-01-31: its group counts again\n\n");

  // Against no baseline that kept findings, every status is unknown: said once, not per line.
  for (auto& g : f.Groups) g.State = findings::Status::Unknown;
  f.Groups[0].Waiver.reset();
  f.Groups[1].Waiver.reset();
  f.StatusMeasured = false;
  f.Gone.clear();
  f.GoneStatus.clear();
  f.Warnings.clear();
  doc = GenerateFindings(dir, f);
  EXPECT_EQ(Section(doc, "## Fix first"),
            "## Fix first\n\n"
            "1. **Problem 1** [serious] — 3 of 3 pages · axe\n"
            "2. **Problem 2** [serious] — 2 of 3 pages · axe\n"
            "3. **Problem 3** [serious] — 1 of 3 pages · axe\n"
            "\n"
            "_New or persisting is not known: there is no comparable earlier run that kept its "
            "findings._\n\n");
}

TEST(MarkdownFixFirst, NoGroupsSaysNoProblemsOnlyWhereAToolReported) {
  ScratchDir dir;
  struct Case {
    int64_t audited;
    std::string sentence;
  };
  for (const Case& c : std::vector<Case>{
           {4, "_No problems found on the 4 pages audited._"},
           {1, "_No problems found on the 1 page audited._"},
           {0,
            "_Nothing was measured: no tool reported on any page, so there is no list of "
            "problems._"},
       }) {
    findings::Findings f;
    f.PagesAudited = c.audited;
    EXPECT_EQ(Section(GenerateFindings(dir, f), "## Fix first"),
              "## Fix first\n\n" + c.sentence + "\n\n")
        << c.audited;
  }
}

/// A Lighthouse run on `device` with its four scores and its LCP.
audit::LighthouseRun DeviceRun(config::Device device, double perf, double seo, double acc,
                               double bp, const std::string& lcp) {
  audit::LighthouseRun run;
  run.Device = device;
  run.Performance = perf;
  run.SEO = seo;
  run.Accessibility = acc;
  run.BestPractices = bp;
  run.Metrics.LCP.Shown = lcp;
  run.Audited = true;
  return run;
}

/// Two pages measured on two devices, in the order of `preset`: the home page on both, the
/// other page on the first device only (its run on the second failed and left no record).
SiteReport TwoDeviceReport(const ScratchDir& dir, const std::string& preset) {
  using config::Device;
  const auto devices = *config::ParseDevices(preset);
  auto on = [](Device d, audit::LighthouseRun mobile, audit::LighthouseRun desktop) {
    return d == Device::Mobile ? mobile : desktop;
  };
  AuditResult home;
  home.URL = "https://a.example/";
  home.SafeName = "a_example";
  const auto homeMobile = DeviceRun(Device::Mobile, 0.62, 0.91, 0.45, 1.0, "4.1 s");
  const auto homeDesktop = DeviceRun(Device::Desktop, 0.91, 0.92, 0.45, 0.96, "1.0 s");
  home.Lighthouse = on(devices[0], homeMobile, homeDesktop);
  home.OtherDevices = {on(devices[1], homeMobile, homeDesktop)};
  AuditResult about;
  about.URL = "https://a.example/about";
  about.SafeName = "a_example_about";
  about.Lighthouse = on(devices[0], DeviceRun(Device::Mobile, 0.3, 0.5, 0.95, 0.8, "9.9 s"),
                        DeviceRun(Device::Desktop, 0.7, 0.5, 0.95, 0.8, "2.2 s"));
  config::Config cfg = Cfg(dir);
  cfg.Preset = preset;
  SiteReport report{.Cfg = cfg, .Pages = {home, about}, .Method = "sitemap"};
  const Averages mobile{46, 70, 70, 90}, desktop{91, 92, 45, 96};
  report.Avg = devices[0] == Device::Mobile ? mobile : desktop;
  for (Device d : devices) report.DeviceAvg.push_back({d, d == Device::Mobile ? mobile : desktop});
  return report;
}

TEST(MarkdownDevices, EachScoreCellAveragesRowAndVitalsRowFollowTheOrderOfTheDevices) {
  const std::string averagesHead =
      "## Averages\n\n"
      "| Device | Performance | SEO | Accessibility | Best Practices |\n"
      "|--------|:-----------:|:---:|:-------------:|:--------------:|\n";
  const std::string scoresHead =
      "| URL | Status | Indexability | Words | Title | Meta Desc | Viewport | Perf | SEO | A11y "
      "| BP |\n|-----|:------:|:------------:|:-----:|:-----:|:---------:|:--------:|:----:|:---:"
      "|:----:|:--:|\n";
  const std::string facts = " | N/A | N/A | N/A | N/A | N/A | N/A | ";
  const std::string vitalsHead =
      "## Core Web Vitals\n\n"
      "| URL | Device | LCP | CLS | FCP | TBT | Speed Index | TTI | Page Weight |\n"
      "|-----|:------:|:---:|:---:|:---:|:---:|:-----------:|:---:|:-----------:|\n";
  const std::string home = "| `https://a.example/`", about = "| `https://a.example/about`",
                    noMetrics = " | N/A | N/A | N/A | N/A | N/A | N/A |\n";
  struct Case {
    std::string preset, first, averages, scores, vitals;
  };
  for (const Case& c : std::vector<Case>{
           {"mobile,desktop", "mobile",
            "| mobile | 🔴 46 | 🟠 70 | 🟠 70 | 🟢 90 |\n"
            "| desktop | 🟢 91 | 🟢 92 | 🔴 45 | 🟢 96 |\n\n",
            "## Scores per page (mobile / desktop)\n\n" + scoresHead + home + facts +
                "🟠 62 / 🟢 91 | 🟢 91 / 🟢 92 | 🔴 45 / 🔴 45 | 🟢 100 / 🟢 96 "
                "|\n" +
                about + facts +
                "🔴 30 / ❓ N/A | 🟠 50 / ❓ N/A | 🟢 95 / ❓ N/A | 🟠 80 / ❓ N/A |\n",
            home + " | mobile | 4.1 s" + noMetrics + home + " | desktop | 1.0 s" + noMetrics +
                about + " | mobile | 9.9 s" + noMetrics + about + " | desktop | N/A" + noMetrics},
           {"desktop,mobile", "desktop",
            "| desktop | 🟢 91 | 🟢 92 | 🔴 45 | 🟢 96 |\n"
            "| mobile | 🔴 46 | 🟠 70 | 🟠 70 | 🟢 90 |\n\n",
            "## Scores per page (desktop / mobile)\n\n" + scoresHead + home + facts +
                "🟢 91 / 🟠 62 | 🟢 92 / 🟢 91 | 🔴 45 / 🔴 45 | 🟢 96 / 🟢 100 "
                "|\n" +
                about + facts +
                "🟠 70 / ❓ N/A | 🟠 50 / ❓ N/A | 🟢 95 / ❓ N/A | 🟠 80 / ❓ N/A |\n",
            home + " | desktop | 1.0 s" + noMetrics + home + " | mobile | 4.1 s" + noMetrics +
                about + " | desktop | 2.2 s" + noMetrics + about + " | mobile | N/A" + noMetrics},
       }) {
    SCOPED_TRACE(c.preset);
    ScratchDir dir;
    ASSERT_TRUE(GenerateMarkdown(TwoDeviceReport(dir, c.preset)));
    const std::string doc = Slurp(dir.Path() + "/summary.md");
    EXPECT_EQ(Section(doc, "## Averages"), averagesHead + c.averages);
    EXPECT_EQ(Section(doc, "## Scores per page"), c.scores + "\n");
    EXPECT_EQ(Section(doc, "## Core Web Vitals"), vitalsHead + c.vitals + "\n");
    // The sections that show one device's run say whose.
    EXPECT_NE(doc.find("## Top Optimisation Opportunities (" + c.first + ")\n"), std::string::npos);
    EXPECT_NE(doc.find("## Quality Issues (Failing Checks) (" + c.first + ")\n"),
              std::string::npos);
    EXPECT_NE(doc.find("**Preset     :** " + c.preset + "\n"), std::string::npos) << doc;
  }
}

TEST(MarkdownDevices, ASpreadStaysBesideItsDevicesScoreAndAFailedRunIsNotAScore) {
  ScratchDir dir;
  SiteReport report = TwoDeviceReport(dir, "mobile,desktop");
  report.Cfg.Runs = 3;
  report.Pages[0].Lighthouse.Runs = {{60, 91, 45, 100}, {62, 91, 45, 100}, {70, 91, 45, 100}};
  report.Pages[0].OtherDevices[0].Runs = {{88, 92, 45, 96}, {91, 92, 45, 96}, {93, 92, 45, 96}};
  // The second page's desktop run failed: a run on record, no score.
  audit::LighthouseRun failed;
  failed.Device = config::Device::Desktop;
  report.Pages[1].OtherDevices = {failed};
  ASSERT_TRUE(GenerateMarkdown(report));
  const std::string scores = Section(Slurp(dir.Path() + "/summary.md"), "## Scores per page");
  EXPECT_NE(
      scores.find(
          "| 🟠 62 (60–70) / 🟢 91 (88–93) | 🟢 91 (91–91) / 🟢 92 (92–92) |"),
      std::string::npos)
      << scores;
  EXPECT_NE(
      scores.find(
          "| 🔴 30 / ❓ N/A | 🟠 50 / ❓ N/A | 🟢 95 / ❓ N/A | 🟠 80 / ❓ N/A |"),
      std::string::npos)
      << scores;
}

TEST(Markdown, AnUnwritableDirectoryIsReturnedAsAnError) {
  ScratchDir dir;
  config::Config cfg = Cfg(dir);
  cfg.ReportDir = dir.Path() + "/missing";
  console::Capture out;
  auto status = GenerateMarkdown(SiteReport{.Cfg = cfg, .Method = "crawler"});
  ASSERT_FALSE(status.has_value());
  EXPECT_NE(status.error().Message.find("summary.md"), std::string::npos);
  EXPECT_EQ(out.Text(), "");
}

}  // namespace
}  // namespace kwa::report
