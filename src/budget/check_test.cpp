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

}  // namespace
}  // namespace kwa::budget
