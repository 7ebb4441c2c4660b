#include "journal/record_json.h"

#include <gtest/gtest.h>

#include <cmath>

#include "discovery/page_facts.h"
#include "report/display.h"

namespace kwa::journal {
namespace {

/// A record with every member away from its default, each value telling its member apart.
audit::AuditResult FullPage() {
  audit::AuditResult r;
  r.URL = "https://example.org/a?b=1&c=ü";
  r.SafeName = "example_org_a_b_1";
  r.Lighthouse.Performance = 0.1 + 0.2;  // not exactly 0.3: the value must survive to the last bit
  r.Lighthouse.SEO = audit::NoValue{};
  r.Lighthouse.Accessibility = std::string("\"?\"");
  r.Lighthouse.BestPractices = 1.0;
  r.Facts.StatusCode = discovery::WholeFactFromText("200");
  r.Facts.Indexability = discovery::IndexFactFromText("Non-Indexable");
  r.Facts.WordCount = discovery::WholeFactFromText("512");
  r.Facts.TitleLength = discovery::WholeFactFromText("47");
  r.Lighthouse.Metrics.LCP.Shown = "2.4 s";
  r.Lighthouse.Metrics.CLS.Shown = "0.05";
  r.Lighthouse.Metrics.FCP.Shown = "0.9 s";
  r.Lighthouse.Metrics.TBT.Shown = "120 ms";
  r.Lighthouse.Metrics.SI.Shown = "1.5 s";
  r.Lighthouse.Metrics.TTI.Shown = "3.1 s";
  r.Lighthouse.Metrics.PageWeight.Shown = "512 KiB";
  r.Facts.MetaDesc = true;
  r.Facts.HasViewport = false;
  r.Lighthouse.Opportunities = {
      {"Reduce unused JavaScript", "Est savings of 120 KiB", "unused-javascript"},
      {"Render blocking", "300 ms", "render-blocking-insight"}};
  r.Lighthouse.FailingChecks = {"Image alt text", "Color contrast"};
  r.Lighthouse.FailingAudits = {{"image-alt", "Images lack alt"},
                                {"color-contrast", "Low contrast"}};
  r.Lighthouse.Metrics.LCP.Value = 2400.5;
  r.Lighthouse.Metrics.FCP.Value = 900.25;
  r.Lighthouse.Metrics.TBT.Value = 120.0;
  r.Lighthouse.Metrics.SI.Value = 1500.75;
  r.Lighthouse.Metrics.TTI.Value = 3100.0;
  r.Lighthouse.Metrics.CLS.Value = 0.05;
  r.Lighthouse.Runs = {{70, 90, std::nullopt, 100}, {72, 91, 77, std::nullopt}};
  r.Lighthouse.Findings = {
      {"render-blocking-insight",
       "Render blocking requests",
       "performance",
       0.25,
       0,
       {"render-blocking-resources"},
       250.5,
       std::nullopt,
       {{"https://example.org/app.js", 301, std::nullopt}, {"div#nav > img", std::nullopt, 12}}},
      {"image-alt", "Images lack alt", "accessibility", 0, 10, {}, std::nullopt, 1024, {}}};
  r.AxeViolations = {{"image-alt",
                      "critical",
                      "Images must have alternate text",
                      3,
                      "Images must have alternative text",
                      {"img.logo", "iframe > #host > img"}}};
  r.Pa11yIssues = {{"WCAG2AA.H37", "error", "Img element missing an alt attribute.", "html > img"},
                   {"WCAG2AA.G18", "warning", "Insufficient contrast"}};
  r.Pa11yErrors = 31;
  r.Sitespeed = {
      "120 ms",
      "900 ms",
      "1.1 s",
      87,
      {{"cacheHeaders", "Set cache headers", 60, {"https://example.org/a.css"}, "performance"},
       {"https", "Serve your content securely", 0, {}, "privacy"}}};
  r.AxeRun = audit::ToolRun::Ran();
  r.Pa11yRun = audit::ToolRun::Failed("timed out after 120 s");
  r.SitespeedRun = audit::ToolRun::Skipped("--skip");
  r.ObservatoryGrade = "B+";
  r.ObservatoryScore = "80";
  r.Lighthouse.Audited = true;
  r.FinalURL = "https://example.org/login?next=%2Fa";
  r.Lighthouse.LighthouseVersion = "12.8.2";
  r.RedirectedToLogin = true;
  return r;
}

/// Every member of one device's run.
void ExpectSameRun(const audit::LighthouseRun& a, const audit::LighthouseRun& b) {
  EXPECT_EQ(a.Device, b.Device);
  EXPECT_EQ(a.Performance, b.Performance);
  EXPECT_EQ(a.SEO, b.SEO);
  EXPECT_EQ(a.Accessibility, b.Accessibility);
  EXPECT_EQ(a.BestPractices, b.BestPractices);
  ASSERT_EQ(a.Opportunities.size(), b.Opportunities.size());
  for (size_t i = 0; i < a.Opportunities.size(); ++i) {
    EXPECT_EQ(a.Opportunities[i].Title, b.Opportunities[i].Title);
    EXPECT_EQ(a.Opportunities[i].Value, b.Opportunities[i].Value);
    EXPECT_EQ(a.Opportunities[i].ID, b.Opportunities[i].ID);
  }
  EXPECT_EQ(a.FailingChecks, b.FailingChecks);
  EXPECT_EQ(a.FailingAudits, b.FailingAudits);
  for (auto m : {&audit::PageMetrics::LCP, &audit::PageMetrics::FCP, &audit::PageMetrics::TBT,
                 &audit::PageMetrics::SI, &audit::PageMetrics::TTI, &audit::PageMetrics::CLS,
                 &audit::PageMetrics::PageWeight}) {
    EXPECT_EQ(a.Metrics.*m, b.Metrics.*m);
  }
  ASSERT_EQ(a.Runs.size(), b.Runs.size());
  for (size_t i = 0; i < a.Runs.size(); ++i) {
    EXPECT_EQ(a.Runs[i].Performance, b.Runs[i].Performance);
    EXPECT_EQ(a.Runs[i].SEO, b.Runs[i].SEO);
    EXPECT_EQ(a.Runs[i].Accessibility, b.Runs[i].Accessibility);
    EXPECT_EQ(a.Runs[i].BestPractices, b.Runs[i].BestPractices);
  }
  EXPECT_EQ(a.Findings, b.Findings);
  EXPECT_EQ(a.Audited, b.Audited);
  EXPECT_EQ(a.LighthouseVersion, b.LighthouseVersion);
}

void ExpectSamePage(const audit::AuditResult& a, const audit::AuditResult& b) {
  EXPECT_EQ(a.URL, b.URL);
  EXPECT_EQ(a.SafeName, b.SafeName);
  const auto runsA = a.LighthouseRuns(), runsB = b.LighthouseRuns();
  ASSERT_EQ(runsA.size(), runsB.size());
  for (size_t i = 0; i < runsA.size(); ++i) ExpectSameRun(*runsA[i], *runsB[i]);
  EXPECT_EQ(a.FindingsKept, b.FindingsKept);
  EXPECT_EQ(a.Facts.StatusCode, b.Facts.StatusCode);
  EXPECT_EQ(a.Facts.Indexability, b.Facts.Indexability);
  EXPECT_EQ(a.Facts.WordCount, b.Facts.WordCount);
  EXPECT_EQ(a.Facts.TitleLength, b.Facts.TitleLength);
  EXPECT_EQ(a.Facts.MetaDesc, b.Facts.MetaDesc);
  EXPECT_EQ(a.Facts.HasViewport, b.Facts.HasViewport);
  for (auto m : {&audit::AuditResult::ObservatoryGrade, &audit::AuditResult::ObservatoryScore}) {
    EXPECT_EQ(a.*m, b.*m);
  }
  ASSERT_EQ(a.AxeViolations.size(), b.AxeViolations.size());
  for (size_t i = 0; i < a.AxeViolations.size(); ++i) {
    EXPECT_EQ(a.AxeViolations[i].ID, b.AxeViolations[i].ID);
    EXPECT_EQ(a.AxeViolations[i].Impact, b.AxeViolations[i].Impact);
    EXPECT_EQ(a.AxeViolations[i].Description, b.AxeViolations[i].Description);
    EXPECT_EQ(a.AxeViolations[i].Nodes, b.AxeViolations[i].Nodes);
    EXPECT_EQ(a.AxeViolations[i].Help, b.AxeViolations[i].Help);
    EXPECT_EQ(a.AxeViolations[i].Targets, b.AxeViolations[i].Targets);
  }
  EXPECT_EQ(a.Sitespeed.Advice, b.Sitespeed.Advice);
  ASSERT_EQ(a.Pa11yIssues.size(), b.Pa11yIssues.size());
  for (size_t i = 0; i < a.Pa11yIssues.size(); ++i) {
    EXPECT_EQ(a.Pa11yIssues[i].Code, b.Pa11yIssues[i].Code);
    EXPECT_EQ(a.Pa11yIssues[i].Type, b.Pa11yIssues[i].Type);
    EXPECT_EQ(a.Pa11yIssues[i].Message, b.Pa11yIssues[i].Message);
    EXPECT_EQ(a.Pa11yIssues[i].Selector, b.Pa11yIssues[i].Selector);
  }
  EXPECT_EQ(a.Pa11yErrors, b.Pa11yErrors);
  EXPECT_EQ(a.Sitespeed.TTFB, b.Sitespeed.TTFB);
  EXPECT_EQ(a.Sitespeed.FullyLoaded, b.Sitespeed.FullyLoaded);
  EXPECT_EQ(a.Sitespeed.SpeedIndex, b.Sitespeed.SpeedIndex);
  EXPECT_EQ(a.Sitespeed.CoachScore, b.Sitespeed.CoachScore);
  EXPECT_EQ(a.AxeRun, b.AxeRun);
  EXPECT_EQ(a.Pa11yRun, b.Pa11yRun);
  EXPECT_EQ(a.SitespeedRun, b.SitespeedRun);
  EXPECT_EQ(a.FinalURL, b.FinalURL);
  EXPECT_EQ(a.RedirectedToLogin, b.RedirectedToLogin);
}

/// Through text, as the journal stores it.
audit::AuditResult RoundTrip(const audit::AuditResult& page) {
  auto parsed = ParseObject(Dump(PageToJson(page)));
  EXPECT_TRUE(parsed.has_value());
  auto back = PageFromJson(parsed.value_or(Json::object()));
  EXPECT_TRUE(back.has_value());
  return back.value_or(audit::AuditResult{});
}

TEST(PageJson, EveryMemberOfAFullRecordSurvivesTheRoundTrip) {
  const audit::AuditResult full = FullPage();
  ExpectSamePage(RoundTrip(full), full);
  // And a fresh record (its "N/A" texts and Skipped states) comes back as fresh.
  const audit::AuditResult fresh;
  ExpectSamePage(RoundTrip(fresh), fresh);
}

TEST(PageJson, EveryDevicesRunSurvivesTheRoundTripInItsOrder) {
  audit::AuditResult page = FullPage();
  page.Lighthouse.Device = config::Device::Desktop;
  audit::LighthouseRun mobile = page.Lighthouse;
  mobile.Device = config::Device::Mobile;
  mobile.Performance = 0.42;
  mobile.Runs = {{40, 90, 70, 100}};
  mobile.Opportunities.pop_back();
  mobile.Metrics.LCP.Value = 4800.0;
  page.OtherDevices = {mobile};
  const audit::AuditResult back = RoundTrip(page);
  ExpectSamePage(back, page);
  // A device whose run failed stays on the record, not measured.
  page.OtherDevices[0] = audit::LighthouseRun{};
  page.OtherDevices[0].Device = config::Device::Mobile;
  ExpectSamePage(RoundTrip(page), page);
}

TEST(PageJson, ARecordNamingNoDeviceIsOnTheRunsFirstDevice) {
  const struct {
    const char* record;
    config::Device first;  ///< the run's first device, from its journal's header
    config::Device want;   ///< the record's own run
    size_t others;         ///< further devices read
  } cases[] = {
      // Written before runs measured several devices: no device member at all.
      {R"({"url": "u", "audited": true, "performance": 0.5})", config::Device::Mobile,
       config::Device::Mobile, 0},
      {R"({"url": "u", "audited": true, "performance": 0.5})", config::Device::Desktop,
       config::Device::Desktop, 0},
      // A record that names its devices is read as it says.
      {R"({"url": "u", "device": "desktop", "other_devices": [{"device": "mobile"}]})",
       config::Device::Mobile, config::Device::Desktop, 1},
      // An unknown device is none; a further run that names none cannot be placed.
      {R"({"url": "u", "device": "watch", "other_devices": [{"audited": true}, 3,
          {"device": "desktop", "audited": true}]})",
       config::Device::Mobile, config::Device::Mobile, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    auto page = PageFromJson(Json::parse(c.record), c.first);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->Lighthouse.Device, c.want);
    ASSERT_EQ(page->OtherDevices.size(), c.others);
    if (c.others == 1) {
      EXPECT_NE(page->OtherDevices[0].Device, c.want);
    }
  }
  auto old = PageFromJson(Json::parse(R"({"url": "u", "audited": true, "performance": 0.5})"),
                          config::Device::Desktop);
  EXPECT_TRUE(old->Lighthouse.Audited);
  EXPECT_EQ(old->Lighthouse.Performance, audit::Score(0.5));
}

TEST(PageJson, ARecordWrittenBeforeTheFindingsReadsAsBefore) {
  // A journal page of an earlier version: no findings, targets, help, selectors or advice.
  auto page = PageFromJson(Json::parse(R"({"url": "https://example.org/", "audited": true,
      "axe_violations": [{"id": "region", "impact": "moderate", "description": "d", "nodes": 2}],
      "pa11y_issues": [{"code": "c", "type": "error", "message": "m"}],
      "sitespeed": {"ttfb": "1 ms", "coach_score": 90}})"));
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(page->Lighthouse.Audited);
  EXPECT_TRUE(page->Lighthouse.Findings.empty());
  ASSERT_EQ(page->AxeViolations.size(), 1u);
  EXPECT_EQ(page->AxeViolations[0].Nodes, 2);
  EXPECT_EQ(page->AxeViolations[0].Help, "");
  EXPECT_TRUE(page->AxeViolations[0].Targets.empty());
  ASSERT_EQ(page->Pa11yIssues.size(), 1u);
  EXPECT_EQ(page->Pa11yIssues[0].Selector, "");
  EXPECT_EQ(page->Sitespeed.CoachScore, 90);
  EXPECT_TRUE(page->Sitespeed.Advice.empty());
  // Its silence is not "no findings": the grouping and the budget must not read it as such.
  EXPECT_FALSE(page->FindingsKept);
  EXPECT_TRUE(RoundTrip(FullPage()).FindingsKept);

  // Odd members of the new parts are passed over, as everywhere else.
  auto odd = PageFromJson(Json::parse(R"({"lighthouse_findings": [3, {"id": "a", "score": "0.5",
      "replaces": ["x", 1], "savings_ms": "9", "items": [{"target": "t", "savings_bytes": 4}, 5]}],
      "axe_violations": [{"id": "r", "targets": "#a"}]})"));
  ASSERT_TRUE(odd.has_value());
  ASSERT_EQ(odd->Lighthouse.Findings.size(), 1u);
  const auto& f = odd->Lighthouse.Findings[0];
  EXPECT_EQ(f.ID, "a");
  EXPECT_EQ(f.Score, 0);
  EXPECT_EQ(f.Replaces, (std::vector<std::string>{"x"}));
  EXPECT_FALSE(f.SavingsMs.has_value());
  EXPECT_EQ(f.Items, (std::vector<audit::FindingItem>{{"t", std::nullopt, 4}}));
  EXPECT_TRUE(odd->AxeViolations[0].Targets.empty());
}

TEST(PageJson, ScoresKeepTheirKind) {
  // A number that happens to equal a text's digits, or null, must not turn into another kind:
  // the reports print the three differently.
  for (const audit::Score& s :
       {audit::Score(audit::NoValue{}), audit::Score(0.0), audit::Score(0.875), audit::Score(1.0),
        audit::Score(std::string("N/A")), audit::Score(std::string("0.5")),
        audit::Score(std::string(""))}) {
    audit::AuditResult page;
    page.Lighthouse.Performance = s;
    EXPECT_EQ(RoundTrip(page).Lighthouse.Performance, s) << Dump(PageToJson(page)["performance"]);
  }
}

TEST(PageJson, ReadingToleratesMissingAndMistypedMembers) {
  // Members of the wrong kind and unknown members are passed over; what is right is kept.
  auto page = PageFromJson(Json::parse(R"({
      "url": "https://example.org/", "audited": "yes", "performance": [1],
      "status_code": 200, "pa11y_errors": "7", "failing_checks": ["a", 3, null, "b"],
      "opportunities": [{"title": "T"}, 5], "axe_run": {"state": "exploded"},
      "pa11y_run": {"state": "failed", "reason": "crashed"}, "runs": [{"seo": 1.5}],
      "metrics": {"lcp": "fast", "cls": 0.1}, "sitespeed": [], "future_member": {}})"));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->URL, "https://example.org/");
  EXPECT_FALSE(page->Lighthouse.Audited);
  EXPECT_EQ(page->Lighthouse.Performance, audit::NotAvailable());
  EXPECT_EQ(report::FactText(page->Facts.StatusCode), "N/A");
  EXPECT_EQ(page->Pa11yErrors, 0);
  EXPECT_EQ(page->Lighthouse.FailingChecks, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(page->Lighthouse.Opportunities.size(), 1u);
  EXPECT_EQ(page->Lighthouse.Opportunities[0].Title, "T");
  EXPECT_EQ(page->AxeRun.State, audit::ToolState::Skipped);
  EXPECT_EQ(page->Pa11yRun, audit::ToolRun::Failed("crashed"));
  ASSERT_EQ(page->Lighthouse.Runs.size(), 1u);
  EXPECT_FALSE(page->Lighthouse.Runs[0].SEO.has_value()) << "1.5 is no whole score";
  EXPECT_FALSE(page->Lighthouse.Metrics.LCP.Value.has_value());
  EXPECT_EQ(page->Lighthouse.Metrics.CLS.Value, 0.1);

  for (const char* notAnObject : {"[]", "\"page\"", "null", "3"}) {
    EXPECT_FALSE(PageFromJson(Json::parse(notAnObject)).has_value()) << notAnObject;
  }
}

TEST(PageJson, TextsThatAreNotUTF8AreWrittenNotRefused) {
  audit::AuditResult page;
  page.URL = "https://example.org/\xff\xfe";
  // Latin-1 from a crawler export that lied about its charset, kept as it came
  page.Facts.Indexability = discovery::IndexFactFromText(std::string("caf\xe9", 4));
  const std::string text = Dump(PageToJson(page));
  auto back = PageFromJson(ParseObject(text).value());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->URL, "https://example.org/\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(report::FactText(back->Facts.Indexability), "caf\xEF\xBF\xBD");
}

TEST(SiteJson, EveryMemberSurvivesTheRoundTrip) {
  audit::SiteAuditData site;
  site.Observatory = {"B", "70", "rate limited"};
  site.ZAP.Alerts = {{"High", "SQL Injection", 2, "40018", {"https://example.org/q?id=1"}},
                     {"Low", "Cookie without SameSite", 9}};
  site.ZAP.Error = "partial";
  site.SiteOne.TotalURLs = 120;
  site.SiteOne.BrokenLinks = 4;
  site.SiteOne.Redirects = 7;
  site.SiteOne.Issues = {{"https://example.org/x", "error", "404", "https://example.org/"}};
  site.SiteOne.Error = "timeout";
  auto back = SiteFromJson(ParseObject(Dump(SiteToJson(site))).value());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Observatory.Grade, "B");
  EXPECT_EQ(back->Observatory.Score, "70");
  EXPECT_EQ(back->Observatory.Error, "rate limited");
  ASSERT_EQ(back->ZAP.Alerts.size(), 2u);
  EXPECT_EQ(back->ZAP.Alerts[1].Risk, "Low");
  EXPECT_EQ(back->ZAP.Alerts[1].Name, "Cookie without SameSite");
  EXPECT_EQ(back->ZAP.Alerts[1].Count, 9);
  EXPECT_EQ(back->ZAP.Alerts[0].PluginID, "40018");
  EXPECT_EQ(back->ZAP.Alerts[0].URLs, (std::vector<std::string>{"https://example.org/q?id=1"}));
  EXPECT_EQ(back->ZAP.Alerts[1].PluginID, "");
  EXPECT_TRUE(back->ZAP.Alerts[1].URLs.empty());
  EXPECT_EQ(back->ZAP.Error, "partial");
  EXPECT_EQ(back->SiteOne.TotalURLs, 120);
  EXPECT_EQ(back->SiteOne.BrokenLinks, 4);
  EXPECT_EQ(back->SiteOne.Redirects, 7);
  ASSERT_EQ(back->SiteOne.Issues.size(), 1u);
  EXPECT_EQ(back->SiteOne.Issues[0].URL, "https://example.org/x");
  EXPECT_EQ(back->SiteOne.Issues[0].Severity, "error");
  EXPECT_EQ(back->SiteOne.Issues[0].Message, "404");
  EXPECT_EQ(back->SiteOne.Issues[0].Source, "https://example.org/");
  EXPECT_EQ(back->SiteOne.Error, "timeout");
}

TEST(ParseObject, RefusesAnythingButOneWholeObject) {
  for (const char* bad : {"", "{", "{\"url\":\"x\"", "[]", "{} {}", "{\"a\":1}x"}) {
    EXPECT_FALSE(ParseObject(bad).has_value()) << bad;
  }
  EXPECT_TRUE(ParseObject(" {\"a\":1}\n").has_value());
}

}  // namespace
}  // namespace kwa::journal
