#include "budget/check.h"

#include <gtest/gtest.h>

namespace kwa::budget {
namespace {

Budget Parsed(const std::string& text) {
  auto b = ParseBudget(text, "b.json");
  EXPECT_TRUE(b) << b.error().Message;
  return b ? *b : Budget{};
}

/// A page Lighthouse measured, with axe and pa11y run on it.
audit::AuditResult Page(const std::string& url, double performance) {
  audit::AuditResult r;
  r.URL = url;
  r.Lighthouse.Audited = true;
  r.Lighthouse.Performance = performance;
  r.Lighthouse.SEO = 0.96;
  r.Lighthouse.Accessibility = 1.0;
  r.Lighthouse.BestPractices = audit::NoValue{};
  r.Lighthouse.Metrics.LCP.Value = 2400.5;
  r.Lighthouse.Metrics.CLS.Value = 0.12;
  r.AxeRun = audit::ToolRun::Ran();
  r.AxeViolations = {{"image-alt", "critical", "", 3},
                     {"color-contrast", "serious", "", 7},
                     {"region", "moderate", "", 1}};
  r.Pa11yRun = audit::ToolRun::Ran();
  r.Pa11yIssues = {{"c", "error", "m"}};
  r.Pa11yErrors = 25;  // more than the listed issues
  return r;
}

audit::SiteAuditData Site() {
  audit::SiteAuditData s;
  s.Observatory = {"B", "70", ""};
  s.ZAP.Alerts = {{"Medium", "CSP", 3}, {"Low", "X-Content-Type", 12}, {"Low", "Cookie", 1}};
  s.SiteOne.BrokenLinks = 2;
  return s;
}

/// "key=actual:passed" per assertion of one page (or of the site, for nullopt), for compact
/// comparisons.
std::vector<std::string> Summary(const Outcome& o, const std::optional<std::string>& page) {
  std::vector<std::string> out;
  for (const auto& a : o.Assertions) {
    if (a.Page != page) continue;
    out.push_back(a.Key + "=" + ActualText(a) + (a.Passed ? ":pass" : ":FAIL"));
  }
  return out;
}

TEST(Check, ComparesEachPageLimitWithWhatWasMeasured) {
  Budget b = Parsed(R"([{
    "minScore": {"performance": 90, "seo": 96, "accessibility": 100},
    "maxMetric": {"lcp": 2400, "cls": 0.12},
    "maxAxe": {"critical": 1, "serious": 0, "minor": 0, "total": 3},
    "maxPa11yErrors": 20}])");
  Outcome o = Check(b, {Page("https://a.example/", 0.897)}, Site());
  EXPECT_EQ(Summary(o, "https://a.example/"),
            (std::vector<std::string>{
                "minScore.performance=90:pass",  // 89.7 as the reports round it, not 89
                "minScore.seo=96:pass", "minScore.accessibility=100:pass",
                "maxMetric.lcp=2400.5 ms:FAIL",  // not rounded down into passing
                "maxMetric.cls=0.12:pass", "maxAxe.critical=1:pass", "maxAxe.serious=1:FAIL",
                "maxAxe.minor=0:pass", "maxAxe.total=3:pass",
                "maxPa11yErrors=25:FAIL",  // every error, not the 1 listed
            }));
  EXPECT_EQ(o.Errors(), 3);
  EXPECT_EQ(o.Warnings(), 0);
  EXPECT_FALSE(o.Passed());
  for (const auto& a : o.Assertions) {
    EXPECT_EQ(a.Rule, 1u);
    EXPECT_EQ(a.Severity, Level::Error);
  }
}

TEST(Check, WarnLevelFailuresDoNotFailTheOutcome) {
  Budget b = Parsed(R"([{"level": "warn", "minScore": {"performance": 90}},
                        {"minScore": {"performance": 50}}])");
  Outcome o = Check(b, {Page("https://a.example/", 0.7)}, Site());
  ASSERT_EQ(o.Assertions.size(), 2u);
  EXPECT_FALSE(o.Assertions[0].Passed);
  EXPECT_EQ(o.Assertions[0].Severity, Level::Warn);
  EXPECT_TRUE(o.Assertions[1].Passed);
  EXPECT_EQ(o.Errors(), 0);
  EXPECT_EQ(o.Warnings(), 1);
  EXPECT_TRUE(o.Passed());
}

TEST(Check, PageRulesApplyToTheMatchingPagesOnly) {
  Budget b = Parsed(R"([{"match": "/blog/", "minScore": {"performance": 80}},
                        {"minScore": {"performance": 40}},
                        {"match": "/shop", "maxMetric": {"lcp": 1}}])");
  Outcome o = Check(b,
                    {Page("https://a.example/", 0.5), Page("https://a.example/blog/x", 0.5),
                     Page("https://a.example/blog/y", 0.9)},
                    Site());
  std::vector<std::string> seen;
  for (const auto& a : o.Assertions) {
    seen.push_back(*a.Page + " rule " + std::to_string(a.Rule) + (a.Passed ? " pass" : " FAIL"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "https://a.example/ rule 2 pass",
                      "https://a.example/blog/x rule 1 FAIL",
                      "https://a.example/blog/x rule 2 pass",
                      "https://a.example/blog/y rule 1 pass",
                      "https://a.example/blog/y rule 2 pass",
                  }));
  EXPECT_EQ(o.UnmatchedRules, std::vector<size_t>{3});
}

TEST(Check, AChecksThatDidNotRunFailsAsNotMeasuredUnlessMissingIsAllowed) {
  audit::AuditResult failed = Page("https://a.example/failed", 0.9);
  failed.Lighthouse.Audited = false;  // Lighthouse failed: its scores and metrics are not there
  failed.Lighthouse.Performance = audit::NotAvailable();
  failed.Lighthouse.Metrics = {};
  audit::AuditResult skipped = Page("https://a.example/skipped", 0.9);
  skipped.AxeRun = audit::ToolRun::Skipped("--skip");
  skipped.AxeViolations.clear();
  skipped.Pa11yRun = audit::ToolRun::Failed("timed out after 120 s");
  skipped.Pa11yErrors = 0;
  skipped.Lighthouse.Metrics.TBT.Value.reset();

  const std::string limits = R"("minScore": {"performance": 50, "best-practices": 50},
                                "maxMetric": {"tbt": 300}, "maxAxe": {"total": 5},
                                "maxPa11yErrors": 50)";
  for (bool allow : {false, true}) {
    Budget b = Parsed("[{" + limits + (allow ? R"(, "allowMissing": true)" : "") + "}]");
    Outcome o = Check(b, {failed, skipped}, Site());
    const char* verdict = allow ? ":pass" : ":FAIL";
    EXPECT_EQ(
        Summary(o, failed.URL),
        (std::vector<std::string>{
            std::string("minScore.performance=not measured (the Lighthouse run failed)") + verdict,
            std::string("minScore.best-practices=not measured (the Lighthouse run "
                        "failed)") +
                verdict,
            std::string("maxMetric.tbt=not measured (the Lighthouse run failed)") + verdict,
            "maxAxe.total=3:pass",
            "maxPa11yErrors=25:pass",
        }))
        << allow;
    EXPECT_EQ(
        Summary(o, skipped.URL),
        (std::vector<std::string>{
            "minScore.performance=90:pass",
            std::string("minScore.best-practices=not measured (no best-practices score)") + verdict,
            std::string("maxMetric.tbt=not measured (no tbt value)") + verdict,
            std::string("maxAxe.total=not measured (axe skipped: --skip)") + verdict,
            std::string("maxPa11yErrors=not measured (pa11y failed: timed out after 120 "
                        "s)") +
                verdict,
        }))
        << allow;
    EXPECT_EQ(o.Errors(), allow ? 0 : 7);
  }
}

TEST(Check, SiteLimitsApplyOnceWhateverTheMatch) {
  Budget b = Parsed(R"([{"match": "/nothing-matches", "minObservatoryGrade": "B+",
                         "maxZapAlerts": {"Low": 2, "Medium": 3, "High": 0},
                         "maxBrokenLinks": 2},
                        {"minObservatoryGrade": "c"}])");
  Outcome o = Check(b, {Page("https://a.example/", 0.9), Page("https://a.example/b", 0.9)}, Site());
  EXPECT_EQ(Summary(o, std::nullopt), (std::vector<std::string>{
                                          "minObservatoryGrade=B:FAIL",
                                          "maxZapAlerts.High=0:pass",
                                          "maxZapAlerts.Medium=1:pass",  // kinds of alert, not 3
                                          "maxZapAlerts.Low=2:pass",
                                          "maxBrokenLinks=2:pass",
                                          "minObservatoryGrade=B:pass",
                                      }));
  EXPECT_TRUE(o.UnmatchedRules.empty()) << "a rule without page limits matches no page by design";
  for (const auto& a : o.Assertions) EXPECT_FALSE(a.Page.has_value());
  EXPECT_EQ(o.Assertions[5].Rule, 2u);
  EXPECT_EQ(std::get<std::string>(o.Assertions[5].Limit), "C");
}

TEST(Check, SiteChecksThatDidNotRunAreNotMeasured) {
  audit::SiteAuditData site;  // the Observatory skipped: grade and error both empty
  site.ZAP.Error = "skipped (--skip)";
  site.SiteOne.Error = "docker not available";
  Budget b = Parsed(R"([{"minObservatoryGrade": "F", "maxZapAlerts": {"High": 0},
                         "maxBrokenLinks": 0}])");
  EXPECT_EQ(Summary(Check(b, {}, site), std::nullopt),
            (std::vector<std::string>{
                "minObservatoryGrade=not measured (Observatory did not run):FAIL",
                "maxZapAlerts.High=not measured (ZAP: skipped (--skip)):FAIL",
                "maxBrokenLinks=not measured (SiteOne: docker not available):FAIL",
            }));
  site.Observatory = {"N/A", "N/A", "timeout waiting for Observatory result"};
  EXPECT_EQ(Summary(Check(b, {}, site), std::nullopt)[0],
            "minObservatoryGrade=not measured (Observatory: timeout waiting for Observatory "
            "result):FAIL");
  site.Observatory = {"Z", "3", ""};
  EXPECT_EQ(Summary(Check(b, {}, site), std::nullopt)[0],
            "minObservatoryGrade=not measured (Observatory grade \"Z\" is not on the scale):FAIL");
}

TEST(Check, ScoreDropsBeyondTheLimitFailUnlessWithinNoise) {
  Budget b = Parsed(R"([{"maxScoreDrop": {"performance": 3, "seo": 0}},
                        {"match": "/new$", "maxScoreDrop": {"seo": 0}}])");
  std::vector<audit::AuditResult> pages = {Page("https://a/", 0.8), Page("https://a/noise", 0.8),
                                           Page("https://a/up", 0.8), Page("https://a/new", 0.8)};
  compare::Comparison changes;
  auto page = [&](const std::string& url, std::vector<compare::ScoreChange> scores) {
    compare::PageChange p;
    p.URL = url;
    p.Scores = std::move(scores);
    changes.Pages.push_back(std::move(p));
  };
  using compare::Category;
  page("https://a/", {{Category::Performance, 90, 80, false}, {Category::SEO, 97, 96, false}});
  page("https://a/noise", {{Category::Performance, 84, 80, true}});
  page("https://a/up", {{Category::Performance, 70, 80, false}, {Category::SEO, 96, 96, false}});
  // https://a/new is not in the baseline: nothing to compare, no assertion.

  Outcome o = Check(b, pages, Site(), &changes);
  EXPECT_EQ(Summary(o, "https://a/"),
            (std::vector<std::string>{"maxScoreDrop.performance=10 points:FAIL",
                                      "maxScoreDrop.seo=1 points:FAIL"}));
  EXPECT_EQ(Summary(o, "https://a/noise"),
            std::vector<std::string>{"maxScoreDrop.performance=4 points:pass"})
      << "a drop within noise is no drop";
  EXPECT_EQ(Summary(o, "https://a/up"),
            (std::vector<std::string>{"maxScoreDrop.performance=-10 points:pass",
                                      "maxScoreDrop.seo=0 points:pass"}));
  EXPECT_TRUE(Summary(o, "https://a/new").empty());
  EXPECT_TRUE(o.UnmatchedRules.empty())
      << "rule 2 matched a page, though it had nothing to compare";
  EXPECT_EQ(o.Errors(), 2);
  ASSERT_FALSE(o.Assertions.empty());
  EXPECT_EQ(LimitText(o.Assertions[0]), "≤ 3 points");

  // Without a baseline the first run of a site cannot fail on drops.
  EXPECT_TRUE(Check(b, pages, Site()).Assertions.empty());
}

TEST(Check, APageRedirectedToLoginMeasuredNothing) {
  // The tools measured the login page: its fine scores are not the page's.
  Budget b = Parsed(R"([{"minScore": {"performance": 50}, "maxMetric": {"lcp": 9000},
                         "maxAxe": {"total": 10}, "maxPa11yErrors": 100},
                        {"match": "/allowed", "minScore": {"seo": 90}, "allowMissing": true}])");
  audit::AuditResult login = Page("https://a/members", 1.0);
  login.RedirectedToLogin = true;
  audit::AuditResult allowed = Page("https://a/allowed", 1.0);
  allowed.RedirectedToLogin = true;
  Outcome o = Check(b, {login, allowed}, Site());
  const std::string why = "not measured (redirected to login)";
  EXPECT_EQ(Summary(o, "https://a/members"),
            (std::vector<std::string>{
                "minScore.performance=" + why + ":FAIL", "maxMetric.lcp=" + why + ":FAIL",
                "maxAxe.total=" + why + ":FAIL", "maxPa11yErrors=" + why + ":FAIL"}));
  EXPECT_EQ(Summary(o, "https://a/allowed"),
            (std::vector<std::string>{
                "minScore.performance=" + why + ":FAIL", "maxMetric.lcp=" + why + ":FAIL",
                "maxAxe.total=" + why + ":FAIL", "maxPa11yErrors=" + why + ":FAIL",
                "minScore.seo=" + why + ":pass"}));
  EXPECT_EQ(o.Errors(), 8);
  EXPECT_FALSE(o.Passed());
}

TEST(Check, AScoreTheBaselineHadAndThisRunLostFailsItsDropLimit) {
  Budget b = Parsed(R"([{"maxScoreDrop": {"performance": 5, "seo": 5}}])");
  audit::AuditResult members = Page("https://a/members", 1.0);
  members.RedirectedToLogin = true;
  compare::Comparison changes;
  compare::PageChange p;
  p.URL = members.URL;
  p.Lost = {compare::Category::Performance};  // the baseline had no SEO score there
  p.LostWhy = "redirected to login";
  changes.Pages.push_back(p);
  Outcome o = Check(b, {members}, Site(), &changes);
  EXPECT_EQ(
      Summary(o, "https://a/members"),
      std::vector<std::string>{"maxScoreDrop.performance=not measured (redirected to login):FAIL"});
  EXPECT_EQ(o.Errors(), 1);
}

TEST(Check, ASiteLimitIsNotTriedWhereTheSiteChecksDidNotRun) {
  Budget b = Parsed(R"([{"minScore": {"seo": 90}, "minObservatoryGrade": "A", "maxBrokenLinks": 0},
                        {"maxZapAlerts": {"High": 0}}])");
  audit::SiteAuditData elsewhere;
  elsewhere.Observatory.Error = elsewhere.ZAP.Error = elsewhere.SiteOne.Error =
      "run in shard 1 of 2";
  Outcome o = Check(b, {Page("https://a/", 0.9)}, elsewhere, nullptr, false);
  EXPECT_TRUE(Summary(o, std::nullopt).empty()) << "neither passed nor failed here";
  EXPECT_TRUE(o.SiteLimitsElsewhere);
  EXPECT_TRUE(o.Passed());
  EXPECT_FALSE(o.Clean()) << "not every limit was measured";
  // Where they ran, they are tried.
  Outcome whole = Check(b, {Page("https://a/", 0.9)}, Site(), nullptr, true);
  EXPECT_EQ(Summary(whole, std::nullopt).size(), 3u);
  EXPECT_FALSE(whole.SiteLimitsElsewhere);
}

/// A page every tool measured in every area (Page() has no best-practices score).
audit::AuditResult Measured(const std::string& url) {
  audit::AuditResult r = Page(url, 0.9);
  r.Lighthouse.BestPractices = 0.8;
  return r;
}

findings::Group Group(const std::string& key, findings::Area area, findings::Severity level,
                      std::vector<std::string> pages,
                      findings::Status state = findings::Status::Persisting) {
  findings::Group g;
  g.Key = key;
  g.Fingerprint = key;
  g.Category = area;
  g.Level = level;
  g.Pages = std::move(pages);
  g.State = state;
  return g;
}

/// Groups on /docs/ and /blog/ pages of every area; two of them new, one waived.
findings::Findings Found() {
  using findings::Area;
  using findings::Severity;
  using findings::Status;
  findings::Findings f;
  f.StatusMeasured = true;
  f.Groups = {
      Group("contrast", Area::Accessibility, Severity::Serious,
            {"https://a.example/docs/1", "https://a.example/blog/1"}, Status::New),
      Group("region", Area::Accessibility, Severity::Moderate, {"https://a.example/blog/1"}),
      Group("label", Area::Accessibility, Severity::Critical, {"https://a.example/docs/2"},
            Status::New),
      Group("cache", Area::Performance, Severity::Serious, {"https://a.example/docs/1"}),
      Group("meta", Area::SEO, Severity::Minor, {"https://a.example/blog/1"}),
      Group("csp", Area::Security, Severity::Serious, {"https://a.example/"}),
      Group("broken", Area::Links, Severity::Serious, {"https://a.example/docs/2"}),
      Group("waived", Area::Accessibility, Severity::Serious, {"https://a.example/docs/1"},
            Status::New),
      Group("expired", Area::Accessibility, Severity::Serious, {"https://a.example/docs/3"}),
  };
  f.Groups[7].Waiver = findings::WaiverMatch{1, "third-party widget", "2099-01-01", false};
  f.Groups[8].Waiver = findings::WaiverMatch{2, "was to be fixed", "2020-01-01", true};
  return f;
}

std::vector<audit::AuditResult> FoundPages() {
  return {Measured("https://a.example/"), Measured("https://a.example/docs/1"),
          Measured("https://a.example/docs/2"), Measured("https://a.example/docs/3"),
          Measured("https://a.example/blog/1")};
}

TEST(Check, FindingLimitsCountTheGroupsNotWaivedByKey) {
  Budget b = Parsed(R"([{"maxFindings": {"total": 7, "serious": 3, "critical": 1, "minor": 0,
                                         "accessibility": 3, "accessibility.serious": 1,
                                         "links.serious": 1, "best-practices": 0}},
                        {"maxNewFindings": {"total": 1, "accessibility.critical": 1,
                                            "performance": 0}}])");
  const findings::Findings found = Found();
  Outcome o = Check(b, FoundPages(), Site(), nullptr, true, &found);
  EXPECT_EQ(Summary(o, std::nullopt),
            (std::vector<std::string>{
                // The waived group is not counted; the one whose waiver expired is.
                "maxFindings.total=8:FAIL",
                "maxFindings.critical=1:pass",
                "maxFindings.serious=5:FAIL",  // exactly serious: not the critical one
                "maxFindings.minor=1:FAIL",
                "maxFindings.accessibility=4:FAIL",
                "maxFindings.best-practices=0:pass",
                "maxFindings.accessibility.serious=2:FAIL",
                "maxFindings.links.serious=1:pass",
                "maxNewFindings.total=2:FAIL",  // the waived new group is not one of them
                "maxNewFindings.performance=0:pass",
                "maxNewFindings.accessibility.critical=1:pass",
            }));
  for (const auto& a : o.Assertions) EXPECT_FALSE(a.Page.has_value()) << a.Key;
  EXPECT_EQ(o.Errors(), 6);
  EXPECT_EQ(LimitText(o.Assertions[6]), "≤ 1");
  EXPECT_TRUE(o.UnmatchedRules.empty());
}

TEST(Check, FindingLimitsCountTheGroupsWithAPageTheRuleMatches) {
  Budget b = Parsed(R"([{"match": "/docs/", "maxFindings": {"total": 0, "accessibility": 0}},
                        {"match": "/blog/", "maxFindings": {"total": 0}},
                        {"match": "/nowhere/", "maxFindings": {"total": 0}}])");
  const findings::Findings found = Found();
  Outcome o = Check(b, FoundPages(), Site(), nullptr, true, &found);
  // /docs/: contrast (also on a blog page), label, cache, broken, expired; waived not counted.
  EXPECT_EQ(Summary(o, std::nullopt), (std::vector<std::string>{"maxFindings.total=5:FAIL",
                                                                "maxFindings.accessibility=3:FAIL",
                                                                "maxFindings.total=3:FAIL"}));
  EXPECT_EQ(o.Assertions[2].Rule, 2u);
  // A pattern that matched no page checked nothing, as one of page limits.
  EXPECT_EQ(o.UnmatchedRules, std::vector<size_t>{3});
}

TEST(Check, NewFindingsWithoutABaselineThatKeptThemAreNotMeasured) {
  Budget b = Parsed(R"([{"maxNewFindings": {"total": 0}},
                        {"maxNewFindings": {"seo": 0}, "maxFindings": {"seo": 5},
                         "allowMissing": true}])");
  findings::Findings found = Found();
  found.StatusMeasured = false;  // every status unknown
  for (auto& g : found.Groups) g.State = findings::Status::Unknown;
  Outcome none = Check(b, FoundPages(), Site(), nullptr, true, &found);
  EXPECT_EQ(Summary(none, std::nullopt),
            (std::vector<std::string>{
                "maxNewFindings.total=not measured (no comparable baseline to tell new "
                "findings):FAIL",
                "maxFindings.seo=1:pass",
                "maxNewFindings.seo=not measured (no comparable baseline to tell new "
                "findings):pass",
            }));
  EXPECT_EQ(none.Errors(), 1);
  EXPECT_EQ(none.AllowedMissing(), 1);
  EXPECT_FALSE(none.Clean());

  compare::Comparison old;
  old.BaselineFolder = "a.example_20261201_080000";
  Outcome before = Check(b, FoundPages(), Site(), &old, true, &found);
  EXPECT_EQ(Summary(before, std::nullopt)[0],
            "maxNewFindings.total=not measured (the baseline a.example_20261201_080000 kept no "
            "findings of the whole site):FAIL");

  // Without findings gathered at all, no finding limit has anything to count.
  Outcome missing = Check(b, FoundPages(), Site(), nullptr, true, nullptr);
  EXPECT_EQ(Summary(missing, std::nullopt)[1],
            "maxFindings.seo=not measured (no findings were gathered):pass");
}

TEST(Check, AFindingLimitIsNotMeasuredWhereNoToolLookedAtItsArea) {
  Budget b = Parsed(R"([{"maxFindings": {"security": 5, "links.serious": 5, "seo": 5,
                                         "accessibility": 5, "best-practices": 5, "total": 50,
                                         "critical": 5}}])");
  const findings::Findings found = Found();
  audit::SiteAuditData site = Site();
  site.ZAP.Error = "skipped (--skip)";
  site.SiteOne.Error = "docker not available";
  // SEO and best practices not in the categories; axe ran, Lighthouse's accessibility did not.
  std::vector<audit::AuditResult> pages = FoundPages();
  for (auto& p : pages) {
    p.Lighthouse.SEO = audit::NoValue{};
    p.Lighthouse.BestPractices = audit::NoValue{};
    p.Lighthouse.Accessibility = audit::NoValue{};
    p.Pa11yRun = audit::ToolRun::Skipped("--skip");
  }
  Outcome o = Check(b, pages, site, nullptr, true, &found);
  EXPECT_EQ(Summary(o, std::nullopt),
            (std::vector<std::string>{
                "maxFindings.total=not measured (SEO not measured: https://a.example/ has no "
                "Lighthouse SEO score):FAIL",
                "maxFindings.critical=not measured (SEO not measured: https://a.example/ has no "
                "Lighthouse SEO score):FAIL",
                "maxFindings.accessibility=4:pass",  // axe looked
                "maxFindings.seo=not measured (https://a.example/ has no Lighthouse SEO "
                "score):FAIL",
                "maxFindings.best-practices=not measured (https://a.example/ has no "
                "Lighthouse best practices score):FAIL",
                "maxFindings.security=not measured (ZAP: skipped (--skip)):FAIL",
                "maxFindings.links.serious=not measured (SiteOne: docker not available):FAIL",
            }));

  // One page the tools did not look at is enough: a problem there was never looked for. A page
  // that ended at the login page measured nothing, and a page read back from an older journal
  // kept no pa11y issue past the 20th.
  struct Case {
    const char* Name;
    void (*Spoil)(audit::AuditResult&);
    const char* Why;
  };
  const Case cases[] = {
      {"axe failed", [](audit::AuditResult& p) { p.AxeRun = audit::ToolRun::Failed("exit 1"); },
       "https://a.example/docs/2 was not checked for accessibility by Lighthouse, axe or pa11y"},
      {"login", [](audit::AuditResult& p) { p.RedirectedToLogin = true; },
       "https://a.example/docs/2 ended at the login page"},
      {"older journal",
       [](audit::AuditResult& p) {
         p.AxeRun = audit::ToolRun::Skipped("--skip");
         p.Pa11yRun = audit::ToolRun::Ran();
         p.FindingsKept = false;
       },
       "https://a.example/docs/2 was not checked for accessibility by Lighthouse, axe or pa11y"},
  };
  for (const Case& c : cases) {
    std::vector<audit::AuditResult> spoiled = pages;
    c.Spoil(spoiled[2]);
    EXPECT_EQ(Summary(Check(b, spoiled, site, nullptr, true, &found), std::nullopt)[2],
              std::string("maxFindings.accessibility=not measured (") + c.Why + "):FAIL")
        << c.Name;
  }
}

TEST(Check, FindingLimitsAreLeftToTheMergeInAShard) {
  Budget b = Parsed(R"([{"minScore": {"seo": 90}}, {"maxFindings": {"total": 0}}])");
  const findings::Findings found = Found();
  Outcome o = Check(b, FoundPages(), Site(), nullptr, false, &found);
  EXPECT_TRUE(Summary(o, std::nullopt).empty()) << "the groups span every shard's pages";
  EXPECT_TRUE(o.SiteLimitsElsewhere);
  EXPECT_TRUE(o.UnmatchedRules.empty());
}

TEST(Check, ShardOneChecksTheSiteLimitsButLeavesTheFindingLimitsToTheMerge) {
  // Shard 1 ran the site-wide checks, but its groups are those of its slice of the pages: a
  // count of them would pass a part as the whole.
  Budget b = Parsed(R"([{"maxBrokenLinks": 5},
                        {"match": "/nowhere/", "maxFindings": {"total": 0}},
                        {"maxFindings": {"total": 100}}])");
  const findings::Findings found = Found();
  Outcome o = Check(b, FoundPages(), Site(), nullptr, true, &found, false);
  ASSERT_EQ(o.Assertions.size(), 1u);
  EXPECT_EQ(o.Assertions[0].Rule, 1u);
  EXPECT_TRUE(o.SiteLimitsElsewhere);
  EXPECT_TRUE(o.UnmatchedRules.empty()) << "another shard may hold the pages it matches";
  EXPECT_FALSE(o.Clean());
}

}  // namespace
}  // namespace kwa::budget
