#include "compare/comparison.h"

#include <gtest/gtest.h>

namespace kwa::compare {
namespace {

/// A baseline page with a performance score (and, when given, its spread over the runs).
BaselinePage Then(const std::string& url, int64_t perf, std::optional<Range> spread = {}) {
  BaselinePage p;
  p.URL = url;
  p.Audited = true;
  p.Scores.Score[0] = perf;
  p.Scores.Spread[0] = spread;
  p.Scores.Score[1] = 90;
  return p;
}

/// A page of this run; `runs` are its performance scores over the runs, if measured so.
audit::AuditResult Now(const std::string& url, double perf, std::vector<int64_t> runs = {}) {
  audit::AuditResult r;
  r.URL = url;
  r.Lighthouse.Audited = true;
  r.Lighthouse.Performance = perf;
  r.Lighthouse.SEO = 0.9;
  for (int64_t v : runs) r.Lighthouse.Runs.push_back({v, 90, std::nullopt, std::nullopt});
  return r;
}

Comparison CompareWith(const Baseline& b, const std::vector<audit::AuditResult>& pages,
                       int64_t runs = 1, const audit::SiteAuditData& site = {}) {
  CurrentRun now;
  now.Pages = &pages;
  now.Site = &site;
  now.Runs = runs;
  return Compare(b, now);
}

TEST(Compare, PerformanceMovesWithinNoiseAndRealOnes) {
  const struct {
    const char* name;
    int64_t runs;    // of both runs
    int64_t before;  //
    double after;    // as Lighthouse writes it
    std::optional<Range> spreadThen;
    std::vector<int64_t> runsNow;
    int64_t delta;
    bool noise;
  } cases[] = {
      {"single runs: 4 points down", 1, 80, 0.76, {}, {}, -4, true},
      {"single runs: 4 points up", 1, 80, 0.84, {}, {}, 4, true},
      {"single runs: 5 points down", 1, 80, 0.75, {}, {}, -5, false},
      {"the shown (rounded) score counts: 0.845 shows 84", 1, 80, 0.845, {}, {}, 4, true},
      {"3 runs: within both spreads", 3, 80, 0.84, Range{77, 83}, {82, 84, 86}, 4, true},
      {"3 runs: beyond the current spread", 3, 80, 0.85, Range{74, 86}, {84, 85, 88}, 5, false},
      {"3 runs: beyond the baseline's spread", 3, 80, 0.83, Range{79, 81}, {79, 83, 90}, 3, false},
      {"3 runs: a tight spread makes a small move real",
       3,
       80,
       0.78,
       Range{80, 80},
       {78, 78, 78},
       -2,
       false},
  };
  for (const auto& c : cases) {
    Baseline b;
    b.Runs = c.runs;
    b.Pages = {Then("https://a/", c.before, c.spreadThen)};
    Comparison out = CompareWith(b, {Now("https://a/", c.after, c.runsNow)}, c.runs);
    ASSERT_EQ(out.Pages.size(), 1u) << c.name;
    const ScoreChange* s = out.Pages[0].Find(Category::Performance);
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(s->Delta(), c.delta) << c.name;
    EXPECT_EQ(s->WithinNoise, c.noise) << c.name;
  }
}

TEST(Compare, OnlyPerformanceGetsANoiseAllowanceAndOnlyWhenBothRunsMeasuredOften) {
  Baseline b;
  b.Runs = 3;
  b.Pages = {Then("https://a/", 80, Range{70, 90})};
  b.Pages[0].Scores.Score[1] = 99;  // SEO
  audit::AuditResult now = Now("https://a/", 0.84, {75, 84, 95});
  now.Lighthouse.SEO = 0.98;

  Comparison both = CompareWith(b, {now}, 3);
  EXPECT_TRUE(both.Pages[0].Find(Category::Performance)->WithinNoise);
  EXPECT_EQ(both.Pages[0].Find(Category::SEO)->Delta(), -1);
  EXPECT_FALSE(both.Pages[0].Find(Category::SEO)->WithinNoise) << "one SEO point is real";

  // This run measured once: the single-run rule, under which 4 points are noise and 6 are not.
  audit::AuditResult once = Now("https://a/", 0.86);
  Comparison single = CompareWith(b, {once}, 1);
  EXPECT_FALSE(single.Pages[0].Find(Category::Performance)->WithinNoise)
      << "the baseline's wide spread is no allowance when this run has none";
}

TEST(Compare, ScoresMissingInEitherRunAreNotCompared) {
  Baseline b;
  b.Pages = {Then("https://a/", 80)};
  audit::AuditResult now = Now("https://a/", 0.8);
  now.Lighthouse.SEO = std::string("N/A");
  now.Lighthouse.Accessibility = 0.7;  // the baseline had none
  Comparison out = CompareWith(b, {now});
  ASSERT_EQ(out.Pages.size(), 1u);
  ASSERT_EQ(out.Pages[0].Scores.size(), 1u);
  EXPECT_EQ(out.Pages[0].Scores[0].Cat, Category::Performance);
  EXPECT_EQ(out.Pages[0].Scores[0].Delta(), 0);
  // The SEO score the baseline had is gone: not measured now, which is a change.
  EXPECT_EQ(out.NoLongerMeasured, (std::vector<Unmeasured>{{"https://a/", "no SEO score"}}));
  EXPECT_FALSE(out.Empty());
  now.Lighthouse.SEO = 0.9;
  EXPECT_TRUE(CompareWith(b, {now}).Empty()) << "scores that stayed are no change";
}

TEST(Compare, FindingsNewAndFixedOnlyWhereTheToolRanBothTimes) {
  Baseline b;
  BaselinePage then = Then("https://a/", 80);
  then.FailingChecks = {{"image-alt", "Alt"}, {"meta-description", "Desc"}};
  then.AxeRules = std::vector<std::string>{"image-alt", "region", "region"};
  then.Pa11yCodes = std::vector<std::string>{"H37"};
  b.Pages = {then, then};
  b.Pages[1].URL = "https://a/2";

  audit::AuditResult now = Now("https://a/", 0.8);
  now.Lighthouse.FailingAudits = {
      {"meta-description", "Desc"}, {"link-name", "Links"}, {"link-name", "Links"}};
  now.AxeRun = now.Pa11yRun = audit::ToolRun::Ran();
  now.AxeViolations = {{"region", "moderate", "", 1}, {"label", "critical", "", 2}};
  now.Pa11yIssues = {{"H37", "error", ""}, {"F77", "error", ""}};
  // The second page: Lighthouse failed, axe skipped, pa11y failed: nothing was fixed there.
  audit::AuditResult lost = Now("https://a/2", 0.8);
  lost.Lighthouse.Audited = false;
  lost.AxeRun = audit::ToolRun::Skipped("--skip");
  lost.Pa11yRun = audit::ToolRun::Failed("timed out");

  Comparison out = CompareWith(b, {now, lost});
  ASSERT_EQ(out.Pages.size(), 2u);
  const PageChange& p = out.Pages[0];
  EXPECT_EQ(p.NewChecks, (std::vector<audit::AuditRef>{{"link-name", "Links"}}));
  EXPECT_EQ(p.FixedChecks, (std::vector<audit::AuditRef>{{"image-alt", "Alt"}}));
  EXPECT_EQ(p.NewAxe, std::vector<std::string>{"label"});
  EXPECT_EQ(p.FixedAxe, std::vector<std::string>{"image-alt"});
  EXPECT_EQ(p.NewPa11y, std::vector<std::string>{"F77"});
  EXPECT_TRUE(p.FixedPa11y.empty());
  EXPECT_FALSE(out.Pages[1].HasFindings());

  // A tool that did not run in the baseline: everything it finds now is not "new" either.
  b.Pages[0].AxeRules.reset();
  EXPECT_TRUE(CompareWith(b, {now, lost}).Pages[0].NewAxe.empty());
}

TEST(Compare, PagesNewAndGoneInTheirRunsOrder) {
  Baseline b;
  b.Pages = {Then("https://a/old", 80), Then("https://a/", 80), Then("https://a/older", 80)};
  Comparison out =
      CompareWith(b, {Now("https://a/new", 0.8), Now("https://a/", 0.8), Now("https://a/x", 1)});
  EXPECT_EQ(out.NewPages, (std::vector<std::string>{"https://a/new", "https://a/x"}));
  EXPECT_EQ(out.GonePages, (std::vector<std::string>{"https://a/old", "https://a/older"}));
  ASSERT_EQ(out.Pages.size(), 1u);
  EXPECT_EQ(out.Pages[0].URL, "https://a/");
  EXPECT_EQ(out.FindPage("https://a/new"), nullptr);
  EXPECT_FALSE(out.Empty());
}

TEST(Compare, CarriesTheBaselinesFindingGroupsForTheirStatus) {
  Baseline b;
  b.Pages = {Then("https://a/", 80)};
  EXPECT_FALSE(CompareWith(b, {Now("https://a/", 0.8)}).BaselineFindings.has_value())
      << "written before findings were kept: none, not an empty list";
  findings::BaselineGroup g;
  g.Fingerprint = "00000000000000aa";
  g.Pages = {"https://a/"};
  b.Findings = std::vector<findings::BaselineGroup>{g};
  Comparison out = CompareWith(b, {Now("https://a/", 0.8)});
  ASSERT_TRUE(out.BaselineFindings.has_value());
  ASSERT_EQ(out.BaselineFindings->size(), 1u);
  EXPECT_EQ((*out.BaselineFindings)[0].Fingerprint, "00000000000000aa");
  EXPECT_TRUE(out.Empty()) << "the groups alone are no change to show";

  // A baseline of part of the site (named with --baseline) never reached some pages: their
  // problems are not new, so its groups decide no status.
  Baseline shard = b;
  shard.ShardIndex = 1;
  shard.ShardCount = 2;
  EXPECT_FALSE(CompareWith(shard, {Now("https://a/", 0.8)}).BaselineFindings.has_value());
  Baseline interrupted = b;
  interrupted.Interrupted = true;
  EXPECT_FALSE(CompareWith(interrupted, {Now("https://a/", 0.8)}).BaselineFindings.has_value());
}

TEST(Compare, SiteChecks) {
  Baseline b;
  b.ObservatoryGrade = "B";
  b.ZAPAlerts = std::vector<AlertKey>{{"CSP", "Medium"}, {"Cookie", "Low"}};
  b.BrokenLinks = 3;
  audit::SiteAuditData site;
  site.Observatory = {"A-", "85", ""};
  // Same name at another risk is another alert: one new, one fixed.
  site.ZAP.Alerts = {{"High", "CSP", 1}, {"Low", "Cookie", 4}};
  site.SiteOne.BrokenLinks = 1;
  Comparison out = CompareWith(b, {}, 1, site);
  EXPECT_EQ(out.GradeBefore, "B");
  EXPECT_EQ(out.GradeAfter, "A-");
  EXPECT_EQ(out.NewAlerts, (std::vector<AlertKey>{{"CSP", "High"}}));
  EXPECT_EQ(out.FixedAlerts, (std::vector<AlertKey>{{"CSP", "Medium"}}));
  EXPECT_EQ(out.BrokenBefore, 3);
  EXPECT_EQ(out.BrokenAfter, 1);

  // Checks that did not run this time changed nothing.
  audit::SiteAuditData off;
  off.Observatory = {"", "", "HTTP 503"};
  off.ZAP.Error = "skipped (--skip)";
  off.SiteOne.Error = "docker not found";
  Comparison none = CompareWith(b, {}, 1, off);
  EXPECT_FALSE(none.GradeBefore);
  EXPECT_TRUE(none.FixedAlerts.empty());
  EXPECT_FALSE(none.BrokenBefore);
  EXPECT_TRUE(none.Empty());
}

TEST(Compare, AveragesUseTheMeanSpreadForNoise) {
  Baseline b;
  b.Runs = 3;
  b.Pages = {Then("https://a/", 80, Range{76, 84}), Then("https://a/2", 80, Range{78, 82})};
  // 6 points down on each page: the mean spreads are 6 then and 7 now.
  std::vector<audit::AuditResult> pages = {Now("https://a/", 0.74, {71, 74, 77}),
                                           Now("https://a/2", 0.74, {70, 74, 77})};
  CurrentRun now;
  now.Pages = &pages;
  now.Runs = 3;
  Comparison out = Compare(b, now);
  ASSERT_EQ(out.Averages.size(), 2u) << "categories without a score in both runs are left out";
  EXPECT_EQ(out.Averages[0].Delta(), -6);
  EXPECT_TRUE(out.Averages[0].WithinNoise);
  pages[0].Lighthouse.Performance = pages[1].Lighthouse.Performance = 0.73;
  EXPECT_FALSE(Compare(b, now).Averages[0].WithinNoise);
  EXPECT_FALSE(out.Averages[1].WithinNoise);
}

TEST(Compare, APageScoredBeforeAndNotNowIsNoLongerMeasuredAndLeftOutOfTheAverages) {
  // The page that fell out scored 40 in the baseline; the login page it lands on now scores
  // 100. Averaged over every page the run would seem to have risen by 20 points.
  struct Case {
    const char* name;
    bool login;
    bool audited;
    const char* why;
  };
  for (const Case& c : {Case{"login", true, true, "redirected to login"},
                        Case{"lighthouse", false, false, "the Lighthouse run failed"}}) {
    SCOPED_TRACE(c.name);
    Baseline b;
    b.Pages = {Then("https://a/members", 40), Then("https://a/", 80)};
    audit::AuditResult members = Now("https://a/members", 1.0);
    members.RedirectedToLogin = c.login;
    members.Lighthouse.Audited = c.audited;
    std::vector<audit::AuditResult> pages = {members, Now("https://a/", 0.8)};
    Comparison out = CompareWith(b, pages);
    EXPECT_EQ(out.NoLongerMeasured, (std::vector<Unmeasured>{{"https://a/members", c.why}}));
    ASSERT_NE(out.FindPage("https://a/members"), nullptr);
    EXPECT_TRUE(out.FindPage("https://a/members")->LostScore(Category::Performance));
    EXPECT_EQ(out.FindPage("https://a/members")->Find(Category::Performance), nullptr);
    EXPECT_TRUE(out.GonePages.empty());
    EXPECT_EQ(out.MeasuredInBoth, 1);
    ASSERT_FALSE(out.Averages.empty());
    EXPECT_EQ(out.Averages[0].Before, 80);
    EXPECT_EQ(out.Averages[0].After, 80);
    EXPECT_FALSE(out.Empty()) << "a page no longer measured is a change";
    auto j = ComparisonJson(out);
    EXPECT_EQ(j["noLongerMeasured"],
              (nlohmann::json::array({{{"url", "https://a/members"}, {"reason", c.why}}})));
    EXPECT_EQ(j["measuredInBoth"], 1);
  }
}

TEST(Compare, APageIsGoneOnlyWhenTheRunsListLacksIt) {
  // A shard, or an interrupted run, audits part of its list: the rest is not gone.
  Baseline b;
  b.Pages = {Then("https://a/", 80), Then("https://a/other-shard", 80), Then("https://a/old", 80)};
  std::vector<audit::AuditResult> pages = {Now("https://a/", 0.8)};
  const std::vector<std::string> listed = {"https://a/", "https://a/other-shard"};
  CurrentRun now;
  now.Pages = &pages;
  now.Listed = &listed;
  EXPECT_EQ(Compare(b, now).GonePages, std::vector<std::string>{"https://a/old"});
  now.Listed = nullptr;
  EXPECT_EQ(Compare(b, now).GonePages,
            (std::vector<std::string>{"https://a/other-shard", "https://a/old"}));
}

TEST(Compare, JsonCarriesEveryKindOfChange) {
  Baseline b;
  b.Folder = "a_20261214_093000";
  b.Date = "2026-12-14T09:30:00+01:00";
  BaselinePage then = Then("https://a/", 80);
  then.FailingChecks = {{"image-alt", "Alt"}};
  b.Pages = {then, Then("https://a/gone", 50)};
  b.ObservatoryGrade = "B";
  b.ZAPAlerts = std::vector<AlertKey>{{"CSP", "Medium"}};
  b.BrokenLinks = 2;
  audit::SiteAuditData site;
  site.Observatory.Grade = "A";
  site.SiteOne.BrokenLinks = 2;
  std::vector<audit::AuditResult> pages = {Now("https://a/", 0.7), Now("https://a/new", 0.5)};
  CurrentRun now{&pages, &site, 1};
  nlohmann::json j = ComparisonJson(Compare(b, now));
  EXPECT_EQ(j["baseline"], (nlohmann::json{{"folder", "a_20261214_093000"},
                                           {"date", "2026-12-14T09:30:00+01:00"}}));
  EXPECT_EQ(j["averages"]["performance"],
            (nlohmann::json{{"before", 80}, {"after", 70}, {"delta", -10}, {"withinNoise", false}}))
      << "over the page measured in both runs";
  EXPECT_EQ(j["measuredInBoth"], 1);
  EXPECT_EQ(j["noLongerMeasured"], nlohmann::json::array());
  EXPECT_EQ(j["newPages"], nlohmann::json::array({"https://a/new"}));
  EXPECT_EQ(j["gonePages"], nlohmann::json::array({"https://a/gone"}));
  ASSERT_EQ(j["pages"].size(), 1u);
  EXPECT_EQ(j["pages"][0]["scores"]["performance"]["delta"], -10);
  EXPECT_EQ(j["pages"][0]["scores"]["seo"]["delta"], 0);
  EXPECT_EQ(j["pages"][0]["failingChecks"]["fixed"],
            nlohmann::json::parse(R"([{"id": "image-alt", "title": "Alt"}])"));
  EXPECT_EQ(j["site"]["observatoryGrade"], (nlohmann::json{{"before", "B"}, {"after", "A"}}));
  EXPECT_EQ(j["site"]["zapAlerts"]["fixed"],
            nlohmann::json::parse(R"([{"name": "CSP", "risk": "Medium"}])"));
  EXPECT_EQ(j["site"]["brokenLinks"], nullptr) << "the count stayed";
}

/// A page of this run measured on mobile (its own run) and, unless `desktopPerf` is negative,
/// on desktop.
audit::AuditResult NowOn(const std::string& url, double mobilePerf, double desktopPerf,
                         config::Device first = config::Device::Mobile) {
  audit::AuditResult r = Now(url, first == config::Device::Mobile ? mobilePerf : desktopPerf);
  r.Lighthouse.Device = first;
  const config::Device second =
      first == config::Device::Mobile ? config::Device::Desktop : config::Device::Mobile;
  const double secondPerf = first == config::Device::Mobile ? desktopPerf : mobilePerf;
  if (secondPerf >= 0) {
    audit::LighthouseRun other;
    other.Device = second;
    other.Audited = true;
    other.Performance = secondPerf;
    other.SEO = 0.9;
    r.OtherDevices = {other};
  }
  return r;
}

/// A baseline of the devices `devices` whose page scored `perf[i]` on devices[i].
Baseline ThenOn(const std::vector<config::Device>& devices, const std::string& url,
                const std::vector<int64_t>& perf) {
  Baseline b;
  b.Devices = devices;
  BaselinePage p = Then(url, perf[0]);
  p.Device = devices[0];
  for (size_t i = 1; i < devices.size(); ++i) {
    BaselineRun run;
    run.Device = devices[i];
    run.Audited = true;
    run.Scores.Score[0] = perf[i];
    run.Scores.Score[1] = 90;
    p.OtherDevices.push_back(run);
  }
  b.Pages = {p};
  return b;
}

Comparison CompareOn(const Baseline& b, const std::vector<audit::AuditResult>& pages,
                     std::vector<config::Device> devices) {
  CurrentRun now;
  now.Pages = &pages;
  now.Devices = std::move(devices);
  return Compare(b, now);
}

constexpr auto kMobile = config::Device::Mobile;
constexpr auto kDesktop = config::Device::Desktop;

TEST(Compare, EachDeviceIsComparedWithTheSameDeviceOfTheBaseline) {
  // Mobile scored 50 then, desktop 90; now 60 and 95. Were the devices mixed up, desktop would
  // read 50 → 95 or mobile 90 → 60.
  const std::vector<audit::AuditResult> mobileFirst = {NowOn("https://a/", 0.6, 0.95)};
  const std::vector<audit::AuditResult> desktopFirst = {NowOn("https://a/", 0.6, 0.95, kDesktop)};
  const struct {
    const char* name;
    Baseline then;
    const std::vector<audit::AuditResult>* pages;
    std::vector<config::Device> devices;
  } cases[] = {
      {"the same order",
       ThenOn({kMobile, kDesktop}, "https://a/", {50, 90}),
       &mobileFirst,
       {kMobile, kDesktop}},
      {"the baseline in the other order",
       ThenOn({kDesktop, kMobile}, "https://a/", {90, 50}),
       &mobileFirst,
       {kMobile, kDesktop}},
      {"this run in the other order",
       ThenOn({kMobile, kDesktop}, "https://a/", {50, 90}),
       &desktopFirst,
       {kDesktop, kMobile}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Comparison out = CompareOn(c.then, *c.pages, c.devices);
    ASSERT_EQ(out.Devices().size(), 2u);
    EXPECT_EQ(out.Device, c.devices[0]) << "the first device is the comparison's own";
    for (config::Device d : {kMobile, kDesktop}) {
      const DeviceChanges* on = out.On(d);
      ASSERT_NE(on, nullptr);
      EXPECT_FALSE(on->NewDevice);
      ASSERT_EQ(on->Pages.size(), 1u);
      const ScoreChange* perf = on->Pages[0].Find(Category::Performance);
      ASSERT_NE(perf, nullptr) << config::DeviceName(d);
      EXPECT_EQ(perf->Before, d == kMobile ? 50 : 90) << config::DeviceName(d);
      EXPECT_EQ(perf->After, d == kMobile ? 60 : 95) << config::DeviceName(d);
      ASSERT_FALSE(on->Averages.empty());
      EXPECT_EQ(on->Averages[0].Delta(), d == kMobile ? 10 : 5) << config::DeviceName(d);
      EXPECT_EQ(on->MeasuredInBoth, 1);
    }
  }
}

TEST(Compare, ADeviceTheBaselineDidNotMeasureIsNewAndComparedWithNothing) {
  const Baseline mobileOnly = ThenOn({kMobile}, "https://a/", {50});
  // A mobile-only baseline of version 2 has no desktop; the page's own run there is mobile's.
  {
    SCOPED_TRACE("mobile,desktop against mobile");
    Comparison out = CompareOn(mobileOnly, {NowOn("https://a/", 0.6, 0.95)}, {kMobile, kDesktop});
    EXPECT_FALSE(out.NewDevice);
    ASSERT_NE(out.FindPage("https://a/"), nullptr);
    ASSERT_NE(out.FindPage("https://a/")->Find(Category::Performance), nullptr);
    EXPECT_EQ(out.FindPage("https://a/")->Find(Category::Performance)->Delta(), 10);
    const DeviceChanges* desktop = out.On(kDesktop);
    ASSERT_NE(desktop, nullptr);
    EXPECT_TRUE(desktop->NewDevice);
    EXPECT_TRUE(desktop->Averages.empty());
    EXPECT_EQ(desktop->MeasuredInBoth, 0);
    ASSERT_EQ(desktop->Pages.size(), 1u);
    EXPECT_TRUE(desktop->Pages[0].Scores.empty()) << "never compared with the mobile run";
    EXPECT_TRUE(desktop->NoLongerMeasured.empty());
    EXPECT_FALSE(out.Empty()) << "a new device is something to say";

    auto j = ComparisonJson(out);
    EXPECT_EQ(j["device"], "mobile");
    EXPECT_EQ(j["newDevice"], false);
    ASSERT_EQ(j["otherDevices"].size(), 1u);
    EXPECT_EQ(j["otherDevices"][0]["device"], "desktop");
    EXPECT_EQ(j["otherDevices"][0]["newDevice"], true);
    EXPECT_EQ(j["otherDevices"][0]["averages"], nlohmann::json::object());
    EXPECT_EQ(j["otherDevices"][0]["pages"][0]["scores"], nlohmann::json::object());
  }
  {
    // The first device is the new one: the comparison's own scores stay empty, and what does
    // not depend on the device (axe here) is still compared.
    SCOPED_TRACE("desktop,mobile against mobile");
    Baseline then = mobileOnly;
    then.Pages[0].AxeRules = std::vector<std::string>{"region"};
    audit::AuditResult page = NowOn("https://a/", 0.6, 0.95, kDesktop);
    page.AxeRun = audit::ToolRun::Ran();
    Comparison out = CompareOn(then, {page}, {kDesktop, kMobile});
    EXPECT_TRUE(out.NewDevice);
    EXPECT_TRUE(out.Averages.empty());
    ASSERT_EQ(out.Pages.size(), 1u);
    EXPECT_TRUE(out.Pages[0].Scores.empty()) << "desktop's 95 is not compared with mobile's 50";
    EXPECT_TRUE(out.Pages[0].NewChecks.empty());
    EXPECT_EQ(out.Pages[0].FixedAxe, std::vector<std::string>{"region"});
    const DeviceChanges* mobile = out.On(kMobile);
    ASSERT_NE(mobile, nullptr);
    EXPECT_FALSE(mobile->NewDevice);
    ASSERT_NE(mobile->FindPage("https://a/")->Find(Category::Performance), nullptr);
    EXPECT_EQ(mobile->FindPage("https://a/")->Find(Category::Performance)->Before, 50);
    EXPECT_EQ(mobile->FindPage("https://a/")->Find(Category::Performance)->After, 60);
  }
}

TEST(Compare, APageNotMeasuredNowOnADeviceIsNoLongerMeasuredThere) {
  const Baseline both = ThenOn({kMobile, kDesktop}, "https://a/", {50, 90});
  audit::AuditResult failed = NowOn("https://a/", 0.5, 0.9);
  failed.OtherDevices[0].Audited = false;
  const struct {
    const char* name;
    audit::AuditResult page;
    const char* why;
  } cases[] = {
      {"no desktop run", NowOn("https://a/", 0.5, -1), "not measured on this device"},
      {"the desktop run failed", failed, "the Lighthouse run failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Comparison out = CompareOn(both, {c.page}, {kMobile, kDesktop});
    EXPECT_TRUE(out.NoLongerMeasured.empty()) << "mobile was measured";
    const DeviceChanges* desktop = out.On(kDesktop);
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->NoLongerMeasured, (std::vector<Unmeasured>{{"https://a/", c.why}}));
    EXPECT_TRUE(desktop->Pages[0].LostScore(Category::Performance));
    EXPECT_EQ(desktop->Pages[0].Find(Category::Performance), nullptr) << "not unchanged";
    EXPECT_TRUE(desktop->Averages.empty());
    EXPECT_FALSE(out.Empty()) << "mobile stayed, but desktop was lost";
    EXPECT_EQ(ComparisonJson(out)["otherDevices"][0]["noLongerMeasured"][0]["reason"], c.why);
  }
}

TEST(Compare, OneDeviceJsonKeepsItsMembersAndSaysItsDevice) {
  Comparison out = CompareWith(ThenOn({kMobile}, "https://a/", {50}), {Now("https://a/", 0.6)});
  EXPECT_TRUE(out.OtherDevices.empty());
  auto j = ComparisonJson(out);
  EXPECT_EQ(j["device"], "mobile");
  EXPECT_EQ(j["newDevice"], false);
  EXPECT_EQ(j["otherDevices"], nlohmann::json::array());
  EXPECT_EQ(j["pages"][0]["scores"]["performance"]["delta"], 10);
}

TEST(Compare, Texts) {
  EXPECT_EQ(DeltaText(5), "▲ 5");
  EXPECT_EQ(DeltaText(-12), "▼ 12");
  EXPECT_EQ(DeltaText(0), "±0");
  EXPECT_EQ(ShortDate("2026-12-14T09:30:00+01:00"), "2026-12-14 09:30");
  EXPECT_EQ(ShortDate("yesterday"), "yesterday");
  EXPECT_EQ(ShortDate(""), "");
}

}  // namespace
}  // namespace kwa::compare
