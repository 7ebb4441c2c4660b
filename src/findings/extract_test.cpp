#include "findings/extract.h"

#include <gtest/gtest.h>

namespace kwa::findings {
namespace {

/// A page every per-page tool ran on, with one finding of each.
audit::AuditResult fullPage(std::string url) {
  audit::AuditResult p;
  p.URL = std::move(url);
  p.Lighthouse.Audited = true;
  audit::LighthouseFinding f;
  f.ID = "uses-long-cache-ttl";
  f.Title = "Use efficient cache lifetimes";
  f.Category = "performance";
  f.Score = 0.5;
  f.SavingsBytes = 1200;
  f.Items = {{"https://example.org/app.js", std::nullopt, 1200}};
  p.Lighthouse.Findings = {f};
  p.AxeRun = p.Pa11yRun = p.SitespeedRun = audit::ToolRun::Ran();
  p.AxeViolations = {{"region", "moderate", "d", 2, "All content in landmarks", {"#nav", "h1"}}};
  p.Pa11yIssues = {
      {"WCAG2AA.Principle1.Guideline1_1.1_1_1.H37", "error", "Img missing alt.", "img"}};
  p.Sitespeed.Advice = {{"avoidScalingImages", "Avoid scaling images", 40, {"/big.png"}}};
  return p;
}

std::vector<Tool> toolsOf(const std::vector<Finding>& found) {
  std::vector<Tool> tools;
  for (const auto& f : found) tools.push_back(f.Source);
  return tools;
}

TEST(PageFindings, OnlyToolsThatRanOnThePageGiveFindings) {
  struct Case {
    const char* What;
    void (*Change)(audit::AuditResult&);
    std::vector<Tool> Want;
  };
  const Case cases[] = {
      {"every tool ran",
       [](audit::AuditResult&) {},
       {Tool::Lighthouse, Tool::Axe, Tool::Pa11y, Tool::Sitespeed}},
      {"Lighthouse failed",
       [](audit::AuditResult& p) { p.Lighthouse.Audited = false; },
       {Tool::Axe, Tool::Pa11y, Tool::Sitespeed}},
      {"axe skipped",
       [](audit::AuditResult& p) { p.AxeRun = audit::ToolRun::Skipped("--skip"); },
       {Tool::Lighthouse, Tool::Pa11y, Tool::Sitespeed}},
      {"pa11y failed",
       [](audit::AuditResult& p) { p.Pa11yRun = audit::ToolRun::Failed("timed out"); },
       {Tool::Lighthouse, Tool::Axe, Tool::Sitespeed}},
      {"sitespeed.io not run",
       [](audit::AuditResult& p) { p.SitespeedRun = audit::ToolRun::Skipped(""); },
       {Tool::Lighthouse, Tool::Axe, Tool::Pa11y}},
      {"ended at the login page", [](audit::AuditResult& p) { p.RedirectedToLogin = true; }, {}},
  };
  for (const auto& c : cases) {
    audit::AuditResult p = fullPage("https://example.org/");
    c.Change(p);
    EXPECT_EQ(toolsOf(PageFindings(p, Replacements())), c.Want) << c.What;
    EXPECT_EQ(PageMeasured(p), !c.Want.empty()) << c.What;
  }
}

TEST(PageFindings, EachToolsFindingCarriesKeyTitleSeverityAreaAndItems) {
  const audit::AuditResult p = fullPage("https://example.org/");
  const auto found = PageFindings(p, Replacements());
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].Key, "lighthouse:uses-long-cache-ttl");
  EXPECT_EQ(found[0].Category, Area::Performance);
  EXPECT_EQ(found[0].Level, Severity::Moderate);
  EXPECT_EQ(found[0].SavingsBytes, 1200);
  ASSERT_EQ(found[0].Items.size(), 1u);
  EXPECT_EQ(found[0].Items[0].Target, "https://example.org/app.js");

  EXPECT_EQ(found[1].Key, "axe:region");
  EXPECT_EQ(found[1].Title, "All content in landmarks");
  EXPECT_EQ(found[1].Level, Severity::Moderate);
  ASSERT_EQ(found[1].Items.size(), 2u);
  EXPECT_EQ(found[1].Items[1].Target, "h1");

  EXPECT_EQ(found[2].Key, "a11y:image-alt");
  EXPECT_EQ(found[2].Rule, "WCAG2AA.Principle1.Guideline1_1.1_1_1.H37");
  EXPECT_EQ(found[2].Category, Area::Accessibility);
  EXPECT_EQ(found[2].Level, Severity::Serious);

  EXPECT_EQ(found[3].Key, "coach:avoidScalingImages");
  EXPECT_EQ(found[3].Level, Severity::Serious);
  EXPECT_EQ(found[3].Category, Area::Performance);

  // The coach's own heading places its advice; a journal that kept none leaves performance.
  const std::pair<const char*, Area> headings[] = {{"privacy", Area::Security},
                                                   {"bestpractice", Area::BestPractices},
                                                   {"performance", Area::Performance},
                                                   {"info", Area::Performance}};
  for (const auto& [heading, area] : headings) {
    audit::AuditResult q = fullPage("https://example.org/");
    q.Sitespeed.Advice[0].Category = heading;
    EXPECT_EQ(PageFindings(q, Replacements()).back().Category, area) << heading;
  }
}

TEST(SiteFindings, ZAPAddressesArePagesOfTheRunOrTheSiteRoot) {
  audit::AuditResult home, docs;
  home.URL = "https://example.org/";
  docs.URL = "https://example.org/docs";
  docs.FinalURL = "https://example.org/docs/";
  audit::SiteAuditData site;
  site.ZAP.Alerts = {{"Medium",
                      "CSP Header Not Set",
                      3,
                      "10038",
                      {"https://example.org/docs/", "https://example.org/robots.txt",
                       "https://cdn.example.net:8443/x.js?v=1"}},
                     {"Low", "No address", 1, "10020", {}}};
  const auto found = SiteFindings(site, {home, docs});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].What.Key, "zap:10038");
  EXPECT_EQ(found[0].What.Category, Area::Security);
  EXPECT_EQ(found[0].What.Level, Severity::Serious);
  ASSERT_EQ(found[0].What.Items.size(), 3u);
  EXPECT_EQ(found[0].Pages,
            (std::vector<std::string>{"https://example.org/docs", "https://example.org/",
                                      "https://cdn.example.net:8443/"}))
      << "a page by where its request ended; other addresses on their site's root";
  EXPECT_TRUE(found[1].What.Items.empty());
  EXPECT_EQ(found[1].Pages, (std::vector<std::string>{"https://example.org/"}));

  site.ZAP.Error = "could not start docker";
  EXPECT_TRUE(SiteFindings(site, {home, docs}).empty()) << "a scan that failed finds nothing";
}

TEST(SiteFindings, BrokenLinksAreOnTheirLinkingPageElseOnTheTarget) {
  audit::SiteAuditData site;
  site.SiteOne.TotalURLs = 10;
  site.SiteOne.Issues = {{"https://example.org/gone", "error", "HTTP 404", "https://example.org/"},
                         {"https://example.org/lost", "error", "HTTP 410", ""}};
  const auto found = SiteFindings(site, {});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].What.Key, "link:https://example.org/gone");
  EXPECT_EQ(found[0].What.Words(), "Broken link: https://example.org/gone (HTTP 404)");
  EXPECT_EQ(found[0].What.Level, Severity::Serious);
  EXPECT_EQ(found[0].What.Category, Area::Links);
  EXPECT_EQ(found[0].Pages, (std::vector<std::string>{"https://example.org/"}));
  EXPECT_EQ(found[1].Pages, (std::vector<std::string>{"https://example.org/lost"}));

  site.SiteOne.Error = "siteone-crawler failed";
  EXPECT_TRUE(SiteFindings(site, {}).empty());
}

TEST(GroupTitle, Pa11yMessagesLoseTheirPageSpecificPart) {
  Finding f;
  f.Source = Tool::Pa11y;
  f.Rule = "WCAG2AA.Principle4.Guideline4_1.4_1_1.F77";
  struct Case {
    const char* Message;
    const char* Want;
  };
  const Case cases[] = {
      {"This element has insufficient contrast at this conformance level. Expected a contrast "
       "ratio of at least 4.5:1, but text in this element has a contrast ratio of 1.61:1.",
       "This element has insufficient contrast at this conformance level"},
      {"Duplicate id attribute value \"nav\" found on the web page.",
       "Duplicate id attribute value \"…\" found on the web page"},
      {"", "WCAG2AA.Principle4.Guideline4_1.4_1_1.F77"},
  };
  for (const auto& c : cases) {
    f.Title = c.Message;
    EXPECT_EQ(GroupTitle(f), c.Want);
  }
  f.Source = Tool::Axe;
  f.Title = "Links must have discernible text. Really.";
  EXPECT_EQ(GroupTitle(f), "Links must have discernible text. Really.") << "others as they are";
}

}  // namespace
}  // namespace kwa::findings
