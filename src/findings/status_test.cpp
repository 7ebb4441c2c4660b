#include "findings/status.h"

#include <gtest/gtest.h>

#include "findings/merge_tables.h"

namespace kwa::findings {
namespace {

audit::AuditResult page(std::string url) {
  audit::AuditResult p;
  p.URL = std::move(url);
  p.Lighthouse.Audited = true;
  p.AxeRun = p.Pa11yRun = audit::ToolRun::Ran();
  return p;
}

BaselineGroup before(std::string key, std::vector<Tool> tools, std::vector<std::string> pages) {
  BaselineGroup b;
  b.Fingerprint = FingerprintOf(key);
  b.Key = std::move(key);
  b.Tools = std::move(tools);
  b.Pages = std::move(pages);
  return b;
}

Group now(std::string key) {
  Group g;
  g.Fingerprint = FingerprintOf(key);
  g.Key = std::move(key);
  g.Pages = {"https://example.org/"};
  return g;
}

TEST(DecideStatus, WithoutABaselineEveryStatusIsUnknown) {
  Findings f;
  f.Groups = {now("axe:region")};
  f.Groups[0].State = Status::New;
  f.Gone = {before("axe:old", {Tool::Axe}, {})};
  f.GoneStatus = {Status::Fixed};
  DecideStatus(f, nullptr, {page("https://example.org/")}, {});
  EXPECT_FALSE(f.StatusMeasured);
  EXPECT_EQ(f.Groups[0].State, Status::Unknown);
  EXPECT_TRUE(f.Gone.empty());
  EXPECT_TRUE(f.GoneStatus.empty());
}

TEST(DecideStatus, GroupsSeenNowAreNewOrPersisting) {
  Findings f;
  f.Groups = {now("axe:region"), now("a11y:label")};
  const std::vector<BaselineGroup> base = {
      before("axe:region", {Tool::Axe}, {"https://example.org/"})};
  DecideStatus(f, &base, {page("https://example.org/")}, {});
  EXPECT_TRUE(f.StatusMeasured);
  EXPECT_EQ(f.Groups[0].State, Status::Persisting);
  EXPECT_EQ(f.Groups[1].State, Status::New);
  EXPECT_TRUE(f.Gone.empty());
}

TEST(DecideStatus, AGoneGroupIsFixedOnlyWhereEveryPageAndToolWasMeasuredAgain) {
  const std::string a = "https://example.org/a", b = "https://example.org/b";
  struct Case {
    const char* What;
    std::vector<Tool> Tools;
    void (*Change)(std::vector<audit::AuditResult>&, audit::SiteAuditData&);
    Status Want;
  };
  using Pages = std::vector<audit::AuditResult>;
  using Site = audit::SiteAuditData;
  const Case cases[] = {
      {"every page measured by its tools",
       {Tool::Lighthouse, Tool::Axe},
       [](Pages&, Site&) {},
       Status::Fixed},
      {"a page left out of this run (another shard)",
       {Tool::Axe},
       [](Pages& p, Site&) { p.pop_back(); },
       Status::Unknown},
      {"axe skipped on a page",
       {Tool::Lighthouse, Tool::Axe},
       [](Pages& p, Site&) { p[1].AxeRun = audit::ToolRun::Skipped("--skip"); },
       Status::Unknown},
      {"axe skipped, but the group was pa11y's",
       {Tool::Pa11y},
       [](Pages& p, Site&) { p[1].AxeRun = audit::ToolRun::Skipped("--skip"); },
       Status::Fixed},
      {"a page ended at the login page",
       {Tool::Axe},
       [](Pages& p, Site&) { p[0].RedirectedToLogin = true; },
       Status::Unknown},
      {"Lighthouse failed on a page",
       {Tool::Lighthouse},
       [](Pages& p, Site&) { p[0].Lighthouse.Audited = false; },
       Status::Unknown},
      {"pa11y failed on a page",
       {Tool::Pa11y},
       [](Pages& p, Site&) { p[1].Pa11yRun = audit::ToolRun::Failed("timed out"); },
       Status::Unknown},
      {"sitespeed.io not run", {Tool::Sitespeed}, [](Pages&, Site&) {}, Status::Unknown},
      {"a page read from a journal that kept no findings",
       {Tool::Lighthouse},
       [](Pages& p, Site&) { p[1].FindingsKept = false; },
       Status::Unknown},
      {"...whose axe rules were always kept",
       {Tool::Axe},
       [](Pages& p, Site&) { p[1].FindingsKept = false; },
       Status::Fixed},
      {"ZAP ran and raised other alerts",
       {Tool::ZAP},
       [](Pages&, Site& s) {
         s.ZAP.Alerts = {{"Low", "Other", 1, "1", {}}};
       },
       Status::Fixed},
      {"ZAP skipped (nothing at all)", {Tool::ZAP}, [](Pages&, Site&) {}, Status::Unknown},
      {"ZAP failed",
       {Tool::ZAP},
       [](Pages&, Site& s) { s.ZAP.Error = "could not start docker"; },
       Status::Unknown},
      {"SiteOne read the site",
       {Tool::SiteOne},
       [](Pages&, Site& s) { s.SiteOne.TotalURLs = 9; },
       Status::Fixed},
      {"SiteOne failed",
       {Tool::SiteOne},
       [](Pages&, Site& s) { s.SiteOne.Error = "timed out"; },
       Status::Unknown},
      {"no tool named", {}, [](Pages&, Site&) {}, Status::Unknown},
  };
  for (const auto& c : cases) {
    Pages pages = {page(a), page(b)};
    Site site;
    c.Change(pages, site);
    const std::vector<BaselineGroup> base = {before("x:gone", c.Tools, {a, b})};
    Findings f;
    DecideStatus(f, &base, pages, site);
    ASSERT_EQ(f.Gone.size(), 1u) << c.What;
    ASSERT_EQ(f.GoneStatus.size(), 1u) << c.What;
    EXPECT_EQ(f.Gone[0].Key, "x:gone");
    EXPECT_EQ(f.GoneStatus[0], c.Want) << c.What;
  }
}

TEST(DecideStatus, AGroupKeptTwiceByTheBaselineIsGoneOnce) {
  const std::vector<BaselineGroup> base = {before("axe:x", {Tool::Axe}, {"https://e.org/"}),
                                           before("axe:x", {Tool::Axe}, {"https://e.org/"})};
  Findings f;
  DecideStatus(f, &base, {page("https://e.org/")}, {});
  EXPECT_EQ(f.Gone.size(), 1u);
  EXPECT_EQ(f.GoneStatus, std::vector<Status>{Status::Fixed});
}

}  // namespace
}  // namespace kwa::findings
