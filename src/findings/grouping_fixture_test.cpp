// Grouping on real tool output: Lighthouse 12.8.2, axe and pa11y on four pages of one small
// site sharing a template (tests/fixtures/findings, its README says how the pages differ). The
// expected groups were worked out by hand from the reports.

#include <gtest/gtest.h>

#include <map>

#include "audit/extended_detail.h"
#include "audit/lighthouse_detail.h"
#include "findings/grouping.h"
#include "platform/files.h"
#include "test_support.h"

namespace kwa::findings {
namespace {

const char* const kPages[] = {"index", "intro", "guide", "api"};

std::string fixture(const std::string& name) {
  auto text = platform::ReadFile(std::string(kwa::testing::kSourceDir) +
                                 "/tests/fixtures/findings/" + name);
  EXPECT_TRUE(text) << name;
  return text ? *text : "";
}

std::string urlOf(const std::string& page) {
  return page == "index" ? "http://127.0.0.1:8931/index.html"
                         : "http://127.0.0.1:8931/docs/" + page + ".html";
}

std::vector<audit::AuditResult> readPages() {
  std::vector<audit::AuditResult> pages;
  for (const char* name : kPages) {
    audit::AuditResult p;
    p.URL = urlOf(name);
    // The runner marks the page audited once its report was read, as here.
    p.Lighthouse.Audited =
        audit::detail::ReadLighthouseReport(fixture(std::string(name) + ".report.json"), p);
    EXPECT_TRUE(p.Lighthouse.Audited) << name;
    auto axe = audit::detail::ParseAxeOutput(fixture(std::string(name) + ".axe.json"));
    EXPECT_TRUE(axe) << name;
    if (axe) p.AxeViolations = *axe;
    p.AxeRun = audit::ToolRun::Ran();
    auto pa11y = audit::detail::ParsePa11yOutput(fixture(std::string(name) + ".pa11y.json"));
    EXPECT_TRUE(pa11y) << name;
    if (pa11y) p.Pa11yIssues = pa11y->Issues;
    p.Pa11yRun = audit::ToolRun::Ran();
    pages.push_back(std::move(p));
  }
  return pages;
}

const Group& group(const Findings& f, std::string_view key) {
  for (const auto& g : f.Groups) {
    if (g.Key == key) return g;
  }
  ADD_FAILURE() << "no group " << key;
  static const Group none;
  return none;
}

std::vector<std::string> pagesOf(std::initializer_list<const char*> names) {
  std::vector<std::string> out;
  for (const char* n : names) out.push_back(urlOf(n));
  return out;
}

TEST(GroupFindingsOnRealOutput, GroupsPagesAndMergesAsWorkedOutByHand) {
  const Findings f = GroupFindings(readPages(), {});
  EXPECT_EQ(f.PagesAudited, 4);

  const auto all = pagesOf({"index", "intro", "guide", "api"});
  const auto withForm = pagesOf({"index", "intro", "guide"});
  struct Want {
    const char* Key;
    std::vector<std::string> Pages;
    std::vector<Tool> Tools;
  };
  const std::vector<Tool> three = {Tool::Lighthouse, Tool::Axe, Tool::Pa11y};
  const std::vector<Tool> lighthouseAxe = {Tool::Lighthouse, Tool::Axe};
  const std::vector<Tool> lighthouse = {Tool::Lighthouse};
  const Want wants[] = {
      // One problem, three tools: pa11y's G18.Fail, H30.2, F68 + H91.InputText.Name, ...
      {"a11y:color-contrast", all, three},
      {"a11y:link-name", all, three},
      {"a11y:image-alt", all, three},   // pa11y's H37 only on intro: its second image
      {"a11y:label", withForm, three},  // api has no search form
      {"a11y:button-name", withForm, three},
      {"a11y:html-has-lang", withForm, three},  // api has a lang
      {"a11y:heading-order", all, lighthouseAxe},
      {"a11y:target-size", withForm, lighthouse},
      {"a11y:landmark-one-main", all, {Tool::Axe}},
      {"axe:region", all, {Tool::Axe}},
      {"pa11y:WCAG2AA.Principle4.Guideline4_1.4_1_1.F77", withForm, {Tool::Pa11y}},
      // The insights and the older audits each replaces.
      {"lighthouse:render-blocking-insight", all, lighthouse},
      {"lighthouse:cache-insight", all, lighthouse},
      {"lighthouse:viewport-insight", all, lighthouse},
  };
  for (const auto& w : wants) {
    const Group& g = group(f, w.Key);
    EXPECT_EQ(g.Pages, w.Pages) << w.Key;
    EXPECT_EQ(g.Tools, w.Tools) << w.Key;
  }
  // No twin is left alone, and pa11y keeps only the code no axe rule reports.
  for (const auto& g : f.Groups) {
    EXPECT_NE(g.Key, "lighthouse:render-blocking-resources");
    EXPECT_NE(g.Key, "lighthouse:uses-long-cache-ttl");
    EXPECT_NE(g.Key, "lighthouse:viewport");
    EXPECT_FALSE(g.Key.starts_with("pa11y:") && !g.Key.ends_with(".F77")) << g.Key;
  }
}

TEST(GroupFindingsOnRealOutput, TwinsAreOneGroupNamedByTheInsight) {
  const Findings f = GroupFindings(readPages(), {});
  const Group& blocking = group(f, "lighthouse:render-blocking-insight");
  EXPECT_EQ(blocking.Title, "Render blocking requests");
  EXPECT_EQ(blocking.Category, Area::Performance);
  std::map<std::string, int> rules;
  for (const auto& m : blocking.Members) ++rules[m.Rule];
  EXPECT_EQ(rules, (std::map<std::string, int>{{"render-blocking-insight", 4},
                                               {"render-blocking-resources", 4}}));
  // Each page counts the larger of the twins' savings once: 331 + 364 + 258 + 300 ms (the older
  // audit's overallSavingsMs beats the insight's 250/300/250/300 ms of FCP/LCP but on api).
  EXPECT_EQ(blocking.SavingsMs, 1253);
  // guide loads app.js under two cache-busting queries: one item.
  std::vector<std::pair<std::string, int64_t>> items;
  for (const auto& i : blocking.Items) items.emplace_back(i.Target, i.Pages);
  EXPECT_EQ(items, (std::vector<std::pair<std::string, int64_t>>{
                       {"http://127.0.0.1:8931/static/app.js", 4},
                       {"http://127.0.0.1:8931/static/site.css", 4}}));
  // The cache twins: 1022 B on three pages and 1456 B on guide, not twice each.
  EXPECT_EQ(group(f, "lighthouse:cache-insight").SavingsBytes, 4522);
  EXPECT_EQ(group(f, "lighthouse:cache-insight").Title, "Use efficient cache lifetimes");
}

TEST(GroupFindingsOnRealOutput, ItemsMembersAndRankAsWorkedOutByHand) {
  const Findings f = GroupFindings(readPages(), {});
  ASSERT_EQ(f.Groups.size(), 20u);
  // image-alt: Lighthouse's linked image on all four pages, axe's `img` on the three pages with
  // one image without text (intro has two, so axe names them apart), pa11y's H37 on intro's
  // second image (the linked one is its H30.2, a link-name).
  const Group& alt = group(f, "a11y:image-alt");
  std::vector<std::pair<std::string, int64_t>> items;
  for (const auto& i : alt.Items) items.emplace_back(i.Target, i.Pages);
  EXPECT_EQ(items,
            (std::vector<std::pair<std::string, int64_t>>{{"body > div#nav > a > img", 4},
                                                          {"img", 3},
                                                          {"a[href$=\"missing.html\"] > img", 1},
                                                          {"body > p > img", 1},
                                                          {"html > body > p:nth-child(6) > img", 1},
                                                          {"img[width=\"16\"]", 1}}));
  EXPECT_EQ(alt.Members.size(), 9u);  // Lighthouse 4, axe 4, pa11y 1
  EXPECT_EQ(alt.Level, Severity::Critical);
  EXPECT_EQ(alt.Title, "Image elements do not have `[alt]` attributes");
  // Contrast: Lighthouse 4, axe 4, pa11y's five G18.Fail elements on each page.
  const Group& contrast = group(f, "a11y:color-contrast");
  EXPECT_EQ(contrast.Members.size(), 28u);
  EXPECT_EQ(contrast.Level, Severity::Serious);

  // Rank: image-alt 4 x 8 = 32; button-name and label 3 x 8 = 24 (by title); render-blocking
  // 4 x 4 + 1.253 s; then contrast, link-name and two insights at 4 x 4 = 16, by title.
  const std::vector<std::string> top = {"a11y:image-alt",
                                        "a11y:button-name",
                                        "a11y:label",
                                        "lighthouse:render-blocking-insight",
                                        "a11y:color-contrast",
                                        "a11y:link-name",
                                        "lighthouse:network-dependency-tree-insight",
                                        "lighthouse:viewport-insight"};
  for (size_t i = 0; i < top.size(); ++i) EXPECT_EQ(f.Groups[i].Key, top[i]) << i;
  EXPECT_DOUBLE_EQ(f.Groups[0].Rank, 32);
  EXPECT_DOUBLE_EQ(f.Groups[3].Rank, 17.253);
  EXPECT_EQ(f.Groups.back().Level, Severity::Minor);
}

}  // namespace
}  // namespace kwa::findings
