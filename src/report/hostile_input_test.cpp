// Values from audited sites and outside tools that try to become markup, fed through both
// report pages: none may come out as a tag, an attribute or a script address.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "discovery/page_facts.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "report/html.h"
#include "report/pdf.h"
#include "report_support.h"
#include "test_support.h"

namespace kwa::report {
namespace {

using testing::CountOf;
using testing::ScratchDir;
using testing::Slurp;

struct Tag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attrs;
};

/// The start tags of a page as a browser's tokenizer reads them (comments, declarations and
/// end tags skipped; the style sheet holds no "<").
std::vector<Tag> StartTags(const std::string& html) {
  std::vector<Tag> tags;
  size_t i = 0;
  while ((i = html.find('<', i)) != std::string::npos) {
    ++i;
    if (i >= html.size() || std::isalpha(static_cast<unsigned char>(html[i])) == 0) continue;
    Tag t;
    while (i < html.size() && std::isalnum(static_cast<unsigned char>(html[i])) != 0) {
      t.name += platform::AsciiLower(html[i++]);
    }
    while (i < html.size() && html[i] != '>') {
      if (std::isspace(static_cast<unsigned char>(html[i])) != 0 || html[i] == '/') {
        ++i;
        continue;
      }
      std::string name, value;
      while (i < html.size() && html[i] != '=' && html[i] != '>' &&
             std::isspace(static_cast<unsigned char>(html[i])) == 0) {
        name += platform::AsciiLower(html[i++]);
      }
      if (i < html.size() && html[i] == '=') {
        ++i;
        if (html[i] == '"' || html[i] == '\'') {
          char q = html[i++];
          size_t end = html.find(q, i);
          value = html.substr(i, end - i);
          i = end + 1;
        } else {
          while (i < html.size() && html[i] != '>' &&
                 std::isspace(static_cast<unsigned char>(html[i])) == 0) {
            value += html[i++];
          }
        }
      }
      t.attrs.emplace_back(name, value);
    }
    tags.push_back(std::move(t));
  }
  return tags;
}

/// What a page of ours may hold, and nothing else; `drawings` also allows the trend's SVG.
void ExpectOnlyOurMarkup(const std::string& html, const std::string& which, bool drawings = false) {
  static const std::set<std::string> kTags = {
      "html", "head", "meta", "title", "link", "style", "body", "header", "h1", "div", "span", "i",
      "main", "table", "thead", "tbody", "tfoot", "tr", "th", "td", "a", "p", "b", "img", "details",
      "summary", "strong", "ul", "li", "footer",
      // the dashboard's panels, filters and its one script of our own
      "section", "h2", "h3", "form", "label", "input", "select", "option", "button", "caption",
      "code", "dl", "dt", "dd", "script"};
  static const std::set<std::string> kAttrs = {
      "lang", "charset", "name", "content", "rel", "href", "class", "target", "src", "alt", "style",
      // the dashboard's controls and details rows
      "id", "type", "title", "role", "aria-label", "aria-labelledby", "aria-expanded",
      "aria-controls", "aria-live", "hidden", "colspan", "scope", "for", "placeholder",
      "autocomplete", "value", "open"};
  static const std::set<std::string> kDrawingTags = {
      // the trend's drawings: their shapes and the names on an axis
      "svg", "line", "rect", "text", "polyline", "circle"};
  static const std::set<std::string> kDrawingAttrs = {
      "width", "height", "viewbox", "aria-hidden",
      // where a shape stands and how it is painted
      "x1", "y1", "x2", "y2", "x", "y", "cx", "cy", "r", "points", "stroke", "stroke-width",
      "stroke-dasharray", "stroke-linejoin", "fill", "opacity", "text-anchor", "font-weight"};
  for (const auto& t : StartTags(html)) {
    EXPECT_TRUE(kTags.contains(t.name) || (drawings && kDrawingTags.contains(t.name)))
        << which << ": <" << t.name << ">";
    for (const auto& [name, value] : t.attrs) {
      // data- attributes hold what the dashboard's script sorts and filters by; they run nothing.
      EXPECT_TRUE(kAttrs.contains(name) || name.starts_with("data-") ||
                  (drawings && kDrawingAttrs.contains(platform::AsciiLower(name))))
          << which << ": <" << t.name << " " << name << "=";
      if (name == "href" || name == "src") {
        // Both pages are whole by themselves: nothing is loaded from the network, so they
        // read the same offline and in the printed PDF.
        bool ours = value.starts_with("./") || value == "about:invalid#kwa-unsafe-url";
        EXPECT_TRUE(ours) << which << ": " << name << "=" << value;
      }
    }
  }
}

/// The page after a real browser parsed it, serialised back (text "<" comes back as "&lt;").
std::string BrowserDOM(const std::string& path) {
  platform::RunOptions opts;
  opts.Out.Capture = true;
  opts.Timeout = std::chrono::seconds(120);
  auto run = platform::Run(
      "chromium", {"--headless", "--no-sandbox", "--disable-gpu", "--dump-dom", "file://" + path},
      opts);
  return run && run->Ok() ? run->Out : "";
}

TEST(HostileInput, NothingFromOutsideSurvivesAsMarkupInEitherPage) {
  ScratchDir dir;
  const std::string script = "<script>alert(1)</script>";

  config::Config cfg;
  cfg.ReportDir = dir.Path() + "/site";
  std::filesystem::create_directories(cfg.ReportDir);
  cfg.Domain = "evil.example\"><script>alert(1)</script>";
  cfg.BaseURL = "javascript:alert(1)";
  cfg.AuditDate = "2025-01-12 14:03 " + script;
  cfg.LHVersion = script;
  cfg.LogoBase64 = "javascript:alert(1)";

  audit::AuditResult r;
  r.URL = "https://evil.example/\"><script>alert(1)</script>";
  r.SafeName = "javascript:alert(1)//";
  r.Facts.StatusCode = discovery::WholeFactFromText("200\" onmouseover=\"alert(1)");
  r.Facts.Indexability = discovery::IndexFactFromText("<img src=x onerror=alert(1)>");
  r.ObservatoryGrade = "<b>A</b>";
  r.Facts.WordCount = discovery::WholeFactFromText("' onfocus='alert(1)");
  r.Lighthouse.Metrics.LCP.Shown = "\">" + script;
  r.Lighthouse.Performance = 0.5;
  r.Lighthouse.Opportunities = {{"</td>" + script, "'><svg onload=alert(1)>"}};
  r.Lighthouse.FailingChecks = {"<iframe src=javascript:alert(1)>"};
  r.AxeViolations = {{"x", "critical", script, 1}};
  r.Pa11yIssues = {{"c", "error", script}};
  audit::SiteAuditData site;
  site.Observatory = {"<i>A+</i>", "\" autofocus onfocus=\"alert(1)", ""};
  site.ZAP.Alerts = {{"High" + script, "<a href=javascript:alert(1)>x</a>", 1}};
  site.SiteOne.Issues = {{"javascript:alert(1)", script, "<style>*{}</style>"}};

  // The changes since a baseline repeat outside texts in more places: the Changes panel, the
  // details rows and the PDF's changes table.
  compare::Comparison changes;
  changes.BaselineFolder = script;
  changes.BaselineDate = "2026-12-14T09:30:00" + script;
  changes.Averages = {{compare::Category::Performance, 60, 50, false}};
  compare::PageChange moved;
  moved.URL = r.URL;
  moved.Scores = {{compare::Category::Performance, 60, 50, false}};
  moved.NewChecks = {{script, "<img src=x onerror=alert(1)>"}};
  moved.FixedAxe = {script};
  moved.NewPa11y = {"\" onclick=\"alert(1)"};
  changes.Pages = {moved};
  changes.NewPages = {"javascript:alert(1)"};
  changes.GonePages = {script};
  changes.GradeBefore = "<b>B</b>";
  changes.GradeAfter = script;
  changes.NewAlerts = {{script, "<i>High</i>"}};

  // The groups of findings carry titles, rules, items, addresses and waiver reasons from
  // outside into the Fix first view and the PDF's top list.
  findings::Findings found;
  found.PagesAudited = 1;
  findings::Group g;
  g.Title = "</summary>" + script;
  g.Fingerprint = "\" onclick=\"alert(1)";
  g.Tools = {findings::Tool::Axe};
  g.Pages = {r.URL, "javascript:alert(1)"};
  g.Items = {{"<img src=x onerror=alert(1)>", 1}};
  g.Members = {{findings::Tool::Axe, "</code>" + script, 0, {}, {}, {}}};
  g.Waiver = findings::WaiverMatch{1, "<a href=javascript:alert(1)>x</a>", script, false};
  found.Groups = {g};
  found.Warnings = {script};

  ASSERT_TRUE(GenerateHTML(
      {.Cfg = cfg, .Pages = {r}, .Site = site, .Changes = changes, .Findings = found}));
  const std::string index = Slurp(cfg.ReportDir + "/index.html");
  ExpectOnlyOurMarkup(index, "index.html");
  EXPECT_EQ(CountOf(index, "<script"), 1u) << "the dashboard's own script and nothing else";
  EXPECT_EQ(CountOf(index, "<script>\n// Sorting, filtering and the details rows."), 1u);
  EXPECT_NE(index.find("https://evil.example/&#34;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"),
            std::string::npos);
  EXPECT_NE(index.find("href=\"./javascript%3Aalert%281%29%2F%2F.report.html\""),
            std::string::npos);
  EXPECT_NE(index.find("<summary>&lt;/summary&gt;&lt;script&gt;alert(1)&lt;/script&gt;</summary>"),
            std::string::npos);
  EXPECT_NE(index.find("<li><code>javascript:alert(1)</code></li>"), std::string::npos)
      << "an address that is no page of the table is text, not a link";

  // The PDF writer's page is caught by a stand-in Chrome that keeps what it was asked to print.
  const std::string kept = dir.Path() + "/printed.html";
  const std::string chrome =
      dir.Write("chrome",
                "#!/bin/sh\n"
                "for a in \"$@\"; do case \"$a\" in file://*) cp \"${a#file://}\" '" +
                    kept + "';; esac; done\nexit 1\n",
                true);
  cfg.ChromeBin = chrome;
  {
    console::Capture quiet;
    ASSERT_TRUE(GeneratePDF({.Cfg = cfg,
                             .Pages = {r},
                             .Site = site,
                             .Avg = {50, -1, 90, 10},
                             .Method = "sitemap\" onclick=\"alert(1)",
                             .Changes = changes,
                             .Findings = found}));
  }
  const std::string printed = Slurp(kept);
  ASSERT_FALSE(printed.empty());
  ExpectOnlyOurMarkup(printed, "PDF page");
  EXPECT_EQ(CountOf(printed, "<img"), 1u);
  EXPECT_NE(printed.find("<img src=\"about:invalid#kwa-unsafe-url\" alt=\"Korvane\">"),
            std::string::npos);
  EXPECT_NE(printed.find("class=\"disc-badge sitemap&#34; onclick=&#34;alert(1)\""),
            std::string::npos);

  // And a real browser agrees: it finds no element that our templates did not write.
  if (platform::LookPath("chromium").empty()) GTEST_SKIP() << "chromium is not installed";
  for (const std::string& path : {cfg.ReportDir + "/index.html", kept}) {
    const std::string dom = BrowserDOM(path);
    ASSERT_FALSE(dom.empty()) << path;
    EXPECT_EQ(CountOf(dom, "<script"), path == kept ? 0u : 1u) << path;
    EXPECT_EQ(CountOf(dom, "<iframe"), 0u) << path;
    EXPECT_EQ(CountOf(dom, "<svg"), 0u) << path;
    EXPECT_EQ(CountOf(dom, "<img"), path == kept ? 1u : 0u) << path;
    ExpectOnlyOurMarkup(dom, path + " as parsed");
  }
}

TEST(HostileInput, ARunsNameOrTheHistorysAddressNeverBecomesMarkupInTheTrend) {
  ScratchDir dir;
  const std::string script = "<script>alert(1)</script>";
  config::Config cfg;
  cfg.ReportDir = dir.Path();
  cfg.Domain = "a.example";
  audit::AuditResult r;
  r.URL = "https://a.example/\"><script>alert(1)</script>";
  r.SafeName = "a";
  r.Lighthouse.Performance = 0.5;
  r.Lighthouse.Audited = true;
  SiteReport report{.Cfg = cfg, .Pages = {r}};
  report.History.Runs = {
      {.Date = "\" onmouseover=\"alert(1)", .Name = script, .Averages = {40, 50, 60, 70}},
      {.Date = "<svg onload=alert(1)>",
       .Name = "</title></text>" + script,
       .Averages = {50, {}, 60, 70}},
      {.Date = "2026-12-03T08:00:00Z",
       .Name = "'><img src=x onerror=alert(1)>",
       .Averages = {55, 60, 60, 70}}};
  report.History.Pages[r.URL] = {{40, 50, 60, 70}, {50, {}, 60, 70}, {55, 60, 60, 70}};
  report.History.Source = "postgresql://x/\"><script>alert(1)</script>";
  ASSERT_TRUE(GenerateHTML(report));
  const std::string index = Slurp(dir.Path() + "/index.html");
  ExpectOnlyOurMarkup(index, "index.html", true);
  EXPECT_EQ(CountOf(index, "<script"), 1u) << "the dashboard's own script and nothing else";
  // The chart, the legend's four samples and the page's four sparklines.
  EXPECT_EQ(CountOf(index, "<svg"), 9u);
  EXPECT_EQ(CountOf(index, "<section class=\"page-trend\">"), 1u) << "found by its hostile address";

  if (platform::LookPath("chromium").empty()) GTEST_SKIP() << "chromium is not installed";
  const std::string dom = BrowserDOM(dir.Path() + "/index.html");
  ASSERT_FALSE(dom.empty());
  EXPECT_EQ(CountOf(dom, "<script"), 1u);
  EXPECT_EQ(CountOf(dom, "<svg"), 9u);
  EXPECT_EQ(CountOf(dom, "<img"), 0u);
  ExpectOnlyOurMarkup(dom, "index.html as parsed", true);
}

}  // namespace
}  // namespace kwa::report
