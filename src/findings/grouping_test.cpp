#include "findings/grouping.h"

#include <gtest/gtest.h>

#include "findings/merge_tables.h"

namespace kwa::findings {
namespace {

audit::LighthouseFinding lighthouse(std::string id, std::string title, std::string category,
                                    double weight, std::vector<std::string> items = {},
                                    std::optional<double> ms = {},
                                    std::optional<double> bytes = {}) {
  audit::LighthouseFinding f;
  f.ID = std::move(id);
  f.Title = std::move(title);
  f.Category = std::move(category);
  f.Weight = weight;
  f.SavingsMs = ms;
  f.SavingsBytes = bytes;
  for (auto& t : items) f.Items.push_back({std::move(t), std::nullopt, std::nullopt});
  return f;
}

audit::AuditResult page(std::string url) {
  audit::AuditResult p;
  p.URL = std::move(url);
  p.Lighthouse.Audited = true;
  p.AxeRun = p.Pa11yRun = audit::ToolRun::Ran();
  return p;
}

const Group* find(const Findings& f, std::string_view key) {
  for (const auto& g : f.Groups) {
    if (g.Key == key) return &g;
  }
  return nullptr;
}

std::vector<std::pair<std::string, int64_t>> items(const Group& g) {
  std::vector<std::pair<std::string, int64_t>> out;
  for (const auto& i : g.Items) out.emplace_back(i.Target, i.Pages);
  return out;
}

/// Three pages sharing a template: the render-blocking insight and its older twin, contrast
/// from three tools, a missing alternative text on two pages.
std::vector<audit::AuditResult> templatePages() {
  std::vector<audit::AuditResult> pages = {
      page("https://example.org/"), page("https://example.org/a"), page("https://example.org/b")};
  for (size_t i = 0; i < pages.size(); ++i) {
    auto insight = lighthouse("render-blocking-insight", "Render blocking requests", "performance",
                              0, {"https://example.org/s.css"}, 300.0 + 100.0 * i, 1000);
    insight.Replaces = {"render-blocking-resources"};
    auto old = lighthouse("render-blocking-resources", "Eliminate render-blocking resources",
                          "performance", 0, {"https://example.org/s.css"}, 250, 5000);
    auto contrast = lighthouse("color-contrast", "Background and foreground colors ...",
                               "accessibility", 7, {".note"});
    pages[i].Lighthouse.Findings = {old, insight, contrast};
    pages[i].AxeViolations = {
        {"color-contrast", "serious", "d", 1, "Elements must meet ...", {".note"}}};
    pages[i].Pa11yIssues = {{"WCAG2AA.Principle1.Guideline1_4.1_4_3.G18.Fail", "error",
                             "This element has insufficient contrast. Expected ...", "p.note"}};
  }
  pages[0].AxeViolations.push_back(
      {"image-alt", "critical", "d", 1, "Images must have alt", {"img"}});
  pages[2].AxeViolations.push_back(
      {"image-alt", "critical", "d", 2, "Images must have alt", {"img", "img.icon"}});
  return pages;
}

TEST(GroupFindings, MergesTwinsAndToolsIntoOneGroupPerProblem) {
  const Findings f = GroupFindings(templatePages(), {});
  EXPECT_EQ(f.PagesAudited, 3);
  ASSERT_EQ(f.Groups.size(), 3u);

  const Group* blocking = find(f, "lighthouse:render-blocking-insight");
  ASSERT_NE(blocking, nullptr);
  EXPECT_EQ(blocking->Title, "Render blocking requests") << "the insight names its twin";
  EXPECT_EQ(blocking->Fingerprint, FingerprintOf("lighthouse:render-blocking-insight"));
  EXPECT_EQ(blocking->Pages.size(), 3u);
  EXPECT_EQ(blocking->Members.size(), 6u);
  EXPECT_EQ(blocking->Tools, std::vector<Tool>{Tool::Lighthouse});
  // Each page counts the larger of the twins' savings once: 300 + 400 + 500 ms, 5000 B × 3.
  EXPECT_EQ(blocking->SavingsMs, 1200);
  EXPECT_EQ(blocking->SavingsBytes, 15000);
  EXPECT_EQ(items(*blocking),
            (std::vector<std::pair<std::string, int64_t>>{{"https://example.org/s.css", 3}}))
      << "an item shown twice on a page counts that page once";

  const Group* contrast = find(f, "a11y:color-contrast");
  ASSERT_NE(contrast, nullptr);
  EXPECT_EQ(contrast->Title, "Background and foreground colors ...") << "Lighthouse's title";
  EXPECT_EQ(contrast->Tools, (std::vector<Tool>{Tool::Lighthouse, Tool::Axe, Tool::Pa11y}));
  EXPECT_EQ(contrast->Category, Area::Accessibility);
  EXPECT_EQ(contrast->Level, Severity::Serious);
  EXPECT_FALSE(contrast->SavingsMs.has_value()) << "no member gave a saving";
  EXPECT_EQ(items(*contrast),
            (std::vector<std::pair<std::string, int64_t>>{{".note", 3}, {"p.note", 3}}));

  const Group* alt = find(f, "a11y:image-alt");
  ASSERT_NE(alt, nullptr);
  EXPECT_EQ(alt->Title, "Images must have alt") << "axe's help without Lighthouse";
  EXPECT_EQ(alt->Pages,
            (std::vector<std::string>{"https://example.org/", "https://example.org/b"}));
  EXPECT_EQ(alt->Level, Severity::Critical);
  EXPECT_EQ(items(*alt),
            (std::vector<std::pair<std::string, int64_t>>{{"img", 2}, {"img.icon", 1}}));
  ASSERT_EQ(alt->Members.size(), 2u);
  EXPECT_EQ(alt->Members[1].Page, 1u) << "a member's page is an index into the group's pages";
  EXPECT_EQ(alt->Members[1].Items, (std::vector<std::string>{"img", "img.icon"}));
}

TEST(GroupFindings, RankIsPagesTimesSeverityPlusSecondsSaved) {
  const Findings f = GroupFindings(templatePages(), {});
  // image-alt: 2 pages × critical 8 = 16; contrast: 3 × serious 4 = 12; render-blocking:
  // 3 × serious 4 + 1.2 s = 13.2.
  ASSERT_EQ(f.Groups.size(), 3u);
  EXPECT_EQ(f.Groups[0].Key, "a11y:image-alt");
  EXPECT_DOUBLE_EQ(f.Groups[0].Rank, 16);
  EXPECT_EQ(f.Groups[1].Key, "lighthouse:render-blocking-insight");
  EXPECT_DOUBLE_EQ(f.Groups[1].Rank, 13.2);
  EXPECT_EQ(f.Groups[2].Key, "a11y:color-contrast");
  EXPECT_DOUBLE_EQ(f.Groups[2].Rank, 12);
}

TEST(GroupFindings, TiesGoByBytesThenTitleThenFingerprint) {
  std::vector<audit::AuditResult> pages = {page("https://example.org/")};
  pages[0].AxeRun = pages[0].Pa11yRun = audit::ToolRun::Skipped("--skip");
  pages[0].Lighthouse.Findings = {
      lighthouse("b-audit", "Same title", "seo", 1),
      lighthouse("a-audit", "Same title", "seo", 1),
      lighthouse("c-audit", "A title", "seo", 1),
      lighthouse("d-audit", "Z title", "seo", 1, {}, std::nullopt, 10),
  };
  const Findings f = GroupFindings(pages, {});
  ASSERT_EQ(f.Groups.size(), 4u);
  EXPECT_EQ(f.Groups[0].Key, "lighthouse:d-audit") << "more bytes first";
  EXPECT_EQ(f.Groups[1].Key, "lighthouse:c-audit") << "then by title";
  const bool aFirst = FingerprintOf("lighthouse:a-audit") < FingerprintOf("lighthouse:b-audit");
  EXPECT_EQ(f.Groups[2].Key, aFirst ? "lighthouse:a-audit" : "lighthouse:b-audit");
  EXPECT_EQ(f.Groups[3].Key, aFirst ? "lighthouse:b-audit" : "lighthouse:a-audit");
}

TEST(GroupFindings, PagesNotMeasuredGiveNothingAndAreNotAudited) {
  std::vector<audit::AuditResult> pages = templatePages();
  pages[0].RedirectedToLogin = true;
  pages[1].Lighthouse.Audited = false;
  pages[1].AxeRun = audit::ToolRun::Failed("crashed");
  pages[1].Pa11yRun = audit::ToolRun::Skipped("--skip");
  const Findings f = GroupFindings(pages, {});
  EXPECT_EQ(f.PagesAudited, 1);
  for (const auto& g : f.Groups) {
    EXPECT_EQ(g.Pages, std::vector<std::string>{"https://example.org/b"}) << g.Key;
  }
}

TEST(GroupFindings, SiteChecksGroupByAlertAndBrokenTargetInThePagesOrder) {
  std::vector<audit::AuditResult> pages = {
      page("https://example.org/"), page("https://example.org/a"), page("https://example.org/b")};
  audit::SiteAuditData site;
  site.ZAP.Alerts = {
      {"High", "Injection", 2, "40018", {"https://example.org/b", "https://example.org/a"}}};
  site.SiteOne.TotalURLs = 5;
  site.SiteOne.Issues = {
      {"https://example.org/gone", "error", "HTTP 404", "https://example.org/b"},
      {"https://example.org/gone", "error", "HTTP 404", "https://elsewhere.example/"},
      {"https://example.org/gone", "error", "HTTP 404", "https://example.org/"},
  };
  const Findings f = GroupFindings(pages, site);
  ASSERT_EQ(f.Groups.size(), 2u);
  const Group* zap = find(f, "zap:40018");
  ASSERT_NE(zap, nullptr);
  EXPECT_EQ(zap->Pages,
            (std::vector<std::string>{"https://example.org/a", "https://example.org/b"}));
  EXPECT_EQ(zap->Level, Severity::Critical);
  EXPECT_EQ(zap->Tools, std::vector<Tool>{Tool::ZAP});
  const Group* link = find(f, "link:https://example.org/gone");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Pages, (std::vector<std::string>{"https://example.org/", "https://example.org/b",
                                                   "https://elsewhere.example/"}))
      << "the run's pages in their order, then the others";
  EXPECT_EQ(items(*link),
            (std::vector<std::pair<std::string, int64_t>>{{"https://example.org/gone", 3}}));
  for (const Member& m : link->Members) EXPECT_LT(m.Page, link->Pages.size());
}

TEST(GroupFindings, NothingFoundIsNoGroup) {
  const Findings f = GroupFindings({page("https://example.org/")}, {});
  EXPECT_TRUE(f.Groups.empty());
  EXPECT_EQ(f.PagesAudited, 1);
  EXPECT_TRUE(GroupFindings({}, {}).Groups.empty());
}

}  // namespace
}  // namespace kwa::findings
