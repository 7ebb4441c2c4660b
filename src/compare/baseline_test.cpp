#include "compare/baseline.h"

#include <gtest/gtest.h>

#include "report/results_json.h"
#include "test_support.h"

namespace kwa::compare {
namespace {

using kwa::testing::ScratchDir;
using nlohmann::json;

static_assert(kBaselineSchemaVersion == report::kResultsSchemaVersion,
              "the baseline reader must read what the results writer writes");

/// A run as results.json records it: two pages (one with every tool run, one where axe was
/// skipped and Lighthouse failed) and every site check.
report::SiteReport WrittenRun() {
  report::SiteReport run;
  run.Cfg.AuditDateISO = "2026-12-14T09:30:00+01:00";
  run.Cfg.Runs = 3;
  audit::AuditResult a;
  a.URL = "https://a.example/";
  a.Lighthouse.Audited = true;
  a.Lighthouse.Performance = 0.905;  // shown as 90 (rounded), not 90.5 nor 91
  a.Lighthouse.SEO = 1.0;
  a.Lighthouse.Accessibility = audit::NoValue{};
  a.Lighthouse.BestPractices = std::string("N/A");
  a.Lighthouse.Runs = {
      {88, 100, std::nullopt, 90}, {92, 100, std::nullopt, 90}, {90, 100, std::nullopt, 90}};
  a.Lighthouse.FailingAudits = {{"image-alt", "Images lack alt"},
                                {"meta-description", "No description"}};
  a.AxeRun = a.Pa11yRun = audit::ToolRun::Ran();
  a.AxeViolations = {{"image-alt", "critical", "d", 2}, {"region", "moderate", "d", 1}};
  a.Pa11yIssues = {{"WCAG2AA.H37", "error", "m"}};
  audit::AuditResult b;
  b.URL = "https://a.example/b";
  b.AxeRun = audit::ToolRun::Skipped("--skip");
  b.Pa11yRun = audit::ToolRun::Failed("timed out");
  run.Pages = {a, b};
  run.Avg = {90, 100, -1, -1};
  run.Site.Observatory = {"B+", "75", ""};
  run.Site.ZAP.Alerts = {{"Medium", "CSP Header Not Set", 3}};
  run.Site.SiteOne.BrokenLinks = 4;
  return run;
}

TEST(Baseline, ReadsBackWhatTheResultsWriterWrote) {
  auto b = ParseBaseline(report::ResultsDocument(WrittenRun()).dump(), "a.example_20261214_093000");
  ASSERT_TRUE(b) << b.error().Message;
  EXPECT_EQ(b->Folder, "a.example_20261214_093000");
  EXPECT_EQ(b->Date, "2026-12-14T09:30:00+01:00");
  EXPECT_EQ(b->Runs, 3);
  EXPECT_EQ(b->Averages[0], 90);
  EXPECT_EQ(b->Averages[2], std::nullopt);
  ASSERT_EQ(b->Pages.size(), 2u);

  const BaselinePage& a = b->Pages[0];
  EXPECT_EQ(a.URL, "https://a.example/");
  EXPECT_TRUE(a.Audited);
  EXPECT_EQ(a.Scores.Score[0], 90);
  EXPECT_EQ(a.Scores.Score[1], 100);
  EXPECT_EQ(a.Scores.Score[2], std::nullopt) << "no value is no score";
  EXPECT_EQ(a.Scores.Score[3], std::nullopt) << "a text is no score";
  EXPECT_EQ(a.Scores.Spread[0], (Range{88, 92}));
  EXPECT_EQ(a.Scores.Spread[2], std::nullopt);
  EXPECT_EQ(a.FailingChecks,
            (std::vector<audit::AuditRef>{{"image-alt", "Images lack alt"},
                                          {"meta-description", "No description"}}));
  EXPECT_EQ(a.AxeRules, (std::vector<std::string>{"image-alt", "region"}));
  EXPECT_EQ(a.Pa11yCodes, (std::vector<std::string>{"WCAG2AA.H37"}));

  const BaselinePage& page2 = b->Pages[1];
  EXPECT_FALSE(page2.Audited);
  EXPECT_EQ(page2.AxeRules, std::nullopt) << "skipped: not an empty list";
  EXPECT_EQ(page2.Pa11yCodes, std::nullopt) << "failed: not an empty list";

  EXPECT_EQ(b->ObservatoryGrade, "B+");
  ASSERT_TRUE(b->ZAPAlerts.has_value());
  EXPECT_EQ(*b->ZAPAlerts, (std::vector<AlertKey>{{"CSP Header Not Set", "Medium"}}));
  EXPECT_EQ(b->BrokenLinks, 4);
}

TEST(Baseline, ReadsWhatMakesTwoRunsComparable) {
  report::SiteReport run = WrittenRun();
  run.Cfg.Domain = "a.example";
  run.Cfg.Preset = "desktop";
  run.Cfg.Categories = "seo,performance";
  run.ShardIndex = 2;
  run.ShardCount = 3;
  run.Interrupted = true;
  run.Selection = discovery::PageSelection{"list", {}, {"/blog/"}, false, 0};
  auto b = ParseBaseline(report::ResultsDocument(run).dump(), "x");
  ASSERT_TRUE(b) << b.error().Message;
  EXPECT_EQ(b->Domain, "a.example");
  EXPECT_EQ(b->Preset, "desktop");
  EXPECT_EQ(CategorySet(b->Categories), (std::vector<std::string>{"performance", "seo"}));
  EXPECT_EQ(b->ShardIndex, 2);
  EXPECT_EQ(b->ShardCount, 3);
  EXPECT_TRUE(b->Interrupted);
  ASSERT_TRUE(b->Selection.has_value());
  EXPECT_TRUE(b->Selection->SameAs(*run.Selection));

  // An older file without the new members still reads; how it chose its pages is not known.
  auto doc = report::ResultsDocument(run);
  doc["site"].erase("shard");
  doc["site"].erase("pageSelection");
  auto old = ParseBaseline(doc.dump(), "x");
  ASSERT_TRUE(old) << old.error().Message;
  EXPECT_EQ(old->ShardCount, 1);
  EXPECT_FALSE(old->Selection.has_value());
  EXPECT_EQ(CategorySet(" seo,,performance ,seo"),
            (std::vector<std::string>{"performance", "seo"}));
}

TEST(Baseline, APageThatEndedAtTheLoginPageHasNoScores) {
  report::SiteReport run = WrittenRun();
  run.Pages[0].RedirectedToLogin = true;
  auto b = ParseBaseline(report::ResultsDocument(run).dump(), "x");
  ASSERT_TRUE(b) << b.error().Message;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b->Pages[0].Scores.Score[i], std::nullopt) << i;
  EXPECT_FALSE(b->Pages[0].Audited) << "its failing checks were the login page's";
}

TEST(Baseline, SiteChecksThatDidNotRunAreNotMeasured) {
  report::SiteReport run = WrittenRun();
  run.Site.Observatory = {"", "", ""};
  run.Site.ZAP = {{}, "skipped (--skip)"};
  run.Site.SiteOne.Error = "docker not found";
  auto b = ParseBaseline(report::ResultsDocument(run).dump(), "x");
  ASSERT_TRUE(b) << b.error().Message;
  EXPECT_EQ(b->ObservatoryGrade, std::nullopt);
  EXPECT_EQ(b->ZAPAlerts, std::nullopt) << "a scan that did not run found nothing, not zero";
  EXPECT_EQ(b->BrokenLinks, std::nullopt);
}

TEST(Baseline, RefusesWhatIsNotAResultsFileOfThisVersion) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "not a JSON object"},
      {"{\"schemaVersion\": 1, ", "not a JSON object"},
      {"[1, 2]", "not a JSON object"},
      {"{}", "no schemaVersion"},
      {R"({"schemaVersion": "1", "pages": []})", "no schemaVersion"},
      {R"({"schemaVersion": 4, "pages": []})",
       "schema version 4, this program reads versions 1 to 3"},
      {R"({"schemaVersion": 0, "pages": []})",
       "schema version 0, this program reads versions 1 to 3"},
      {R"({"schemaVersion": 1})", "no pages list"},
      {R"({"schemaVersion": 1, "pages": {}})", "no pages list"},
  };
  for (const auto& c : cases) {
    auto b = ParseBaseline(c.text, "x");
    ASSERT_FALSE(b) << c.text;
    EXPECT_EQ(b.error().Message, c.error) << c.text;
  }
  // Nested past the bound, even where the reader never looks, the file is refused unread.
  const std::string deep = R"({"schemaVersion": 1, "pages": [], "x": )" + std::string(200000, '[') +
                           std::string(200000, ']') + "}";
  auto b = ParseBaseline(deep, "x");
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().Message, "nested deeper than 512 levels");
}

/// WrittenRun() with findings: two groups of its own and two gone, one of them fixed.
report::SiteReport RunWithFindings() {
  report::SiteReport run = WrittenRun();
  findings::Group alt;
  alt.Fingerprint = "00000000000000aa";
  alt.Key = "a11y:image-alt";
  alt.Title = "Images lack alternative text";
  alt.Category = findings::Area::Accessibility;
  alt.Level = findings::Severity::Critical;
  alt.Tools = {findings::Tool::Lighthouse, findings::Tool::Axe, findings::Tool::Pa11y};
  alt.Pages = {"https://a.example/"};
  alt.Devices = {config::Device::Desktop};
  alt.Members = {{findings::Tool::Axe, "image-alt", 0, {"img"}, std::nullopt, std::nullopt}};
  alt.State = findings::Status::New;
  alt.Waiver = findings::WaiverMatch{1, "vendor", "2099-01-01", false};
  findings::Group csp;
  csp.Fingerprint = "00000000000000bb";
  csp.Key = "zap:10038";
  csp.Title = "CSP Header Not Set";
  csp.Category = findings::Area::Security;
  csp.Level = findings::Severity::Moderate;
  csp.Tools = {findings::Tool::ZAP};
  csp.Pages = {"https://a.example/", "https://a.example/b"};
  run.Findings.Groups = {alt, csp};
  run.Findings.PagesAudited = 2;
  run.Findings.StatusMeasured = true;
  findings::BaselineGroup fixed;
  fixed.Fingerprint = "00000000000000cc";
  fixed.Key = "lighthouse:unused-css-rules";
  fixed.Pages = {"https://a.example/"};
  findings::BaselineGroup unknown;
  unknown.Fingerprint = "00000000000000dd";
  unknown.Key = "axe:region";
  unknown.Title = "Content not in landmarks";
  unknown.Category = findings::Area::Accessibility;
  unknown.Level = findings::Severity::Moderate;
  unknown.Tools = {findings::Tool::Axe};
  unknown.Pages = {"https://a.example/b"};
  run.Findings.Gone = {fixed, unknown};
  run.Findings.GoneStatus = {findings::Status::Fixed, findings::Status::Unknown};
  return run;
}

TEST(Baseline, ReadsBackTheFindingGroupsTheResultsWriterWrote) {
  auto b = ParseBaseline(report::ResultsText(RunWithFindings()), "x");
  ASSERT_TRUE(b) << b.error().Message;
  ASSERT_TRUE(b->Findings.has_value());
  // The run's groups, then the gone group nobody measured as fixed: still open. The fixed one
  // is not, and seen again it is new.
  ASSERT_EQ(b->Findings->size(), 3u);
  const findings::BaselineGroup& alt = (*b->Findings)[0];
  EXPECT_EQ(alt.Fingerprint, "00000000000000aa");
  EXPECT_EQ(alt.Key, "a11y:image-alt");
  EXPECT_EQ(alt.Title, "Images lack alternative text");
  EXPECT_EQ(alt.Category, findings::Area::Accessibility);
  EXPECT_EQ(alt.Level, findings::Severity::Critical);
  EXPECT_EQ(alt.Tools, (std::vector<findings::Tool>{findings::Tool::Lighthouse, findings::Tool::Axe,
                                                    findings::Tool::Pa11y}));
  EXPECT_EQ(alt.Pages, std::vector<std::string>{"https://a.example/"});
  EXPECT_EQ(alt.Devices, std::vector<config::Device>{config::Device::Desktop});
  const findings::BaselineGroup& csp = (*b->Findings)[1];
  EXPECT_EQ(csp.Category, findings::Area::Security);
  EXPECT_EQ(csp.Level, findings::Severity::Moderate);
  EXPECT_EQ(csp.Tools, std::vector<findings::Tool>{findings::Tool::ZAP});
  EXPECT_EQ(csp.Pages.size(), 2u);
  EXPECT_TRUE(csp.Devices.empty()) << "seen by no Lighthouse run";
  const findings::BaselineGroup& region = (*b->Findings)[2];
  EXPECT_EQ(region.Fingerprint, "00000000000000dd");
  EXPECT_EQ(region.Title, "Content not in landmarks");
  EXPECT_EQ(region.Pages, std::vector<std::string>{"https://a.example/b"});

  // A run without findings still kept them: an empty list, not "written before".
  auto empty = ParseBaseline(report::ResultsText(WrittenRun()), "x");
  ASSERT_TRUE(empty) << empty.error().Message;
  ASSERT_TRUE(empty->Findings.has_value());
  EXPECT_TRUE(empty->Findings->empty());
}

TEST(Baseline, AFileWrittenBeforeFindingsWereKeptHasNone) {
  auto doc = report::ResultsDocument(RunWithFindings());
  // Version 1: whatever member it may hold of that name, it kept no findings of ours.
  doc["schemaVersion"] = 1;
  auto v1 = ParseBaseline(doc.dump(), "x");
  ASSERT_TRUE(v1) << v1.error().Message;
  EXPECT_FALSE(v1->Findings.has_value());
  EXPECT_EQ(v1->Pages.size(), 2u) << "the rest reads as before";
  EXPECT_EQ(v1->BrokenLinks, 4);

  doc["schemaVersion"] = 2;
  for (const json& odd : {json(), json("none"), json::array(), json::parse(R"({"gone": []})"),
                          json::parse(R"({"groups": {}})")}) {
    doc["findings"] = odd;
    auto b = ParseBaseline(doc.dump(), "x");
    ASSERT_TRUE(b) << b.error().Message;
    EXPECT_FALSE(b->Findings.has_value()) << odd.dump();
  }
  doc.erase("findings");
  auto absent = ParseBaseline(doc.dump(), "x");
  ASSERT_TRUE(absent) << absent.error().Message;
  EXPECT_FALSE(absent->Findings.has_value());
}

TEST(Baseline, OddFindingEntriesArePassedOverOneByOne) {
  auto b = ParseBaseline(R"({"schemaVersion": 2, "pages": [], "findings": {"groups": [
      7, {"key": "no fingerprint"}, {"fingerprint": ""},
      {"fingerprint": "a1", "category": "usability", "severity": "high",
       "tools": ["axe", "lynx", 3, "axe", "pa11y"], "pages": ["https://a/", 5, ""]},
      {"fingerprint": "a1", "key": "the same group twice"},
      {"fingerprint": "b2", "category": "links", "severity": "minor", "tools": "axe",
       "pages": "https://a/"}],
    "gone": [{"fingerprint": "c3", "status": "fixed"}, {"fingerprint": "d4"}, 9,
             {"fingerprint": "b2", "status": "unknown"},
             {"fingerprint": "e5", "status": "unknown", "category": "seo"}]}})",
                         "x");
  ASSERT_TRUE(b) << b.error().Message;
  ASSERT_TRUE(b->Findings.has_value());
  std::vector<std::string> fingerprints;
  for (const auto& g : *b->Findings) fingerprints.push_back(g.Fingerprint);
  EXPECT_EQ(fingerprints, (std::vector<std::string>{"a1", "b2", "e5"}));
  const auto& a1 = (*b->Findings)[0];
  EXPECT_EQ(a1.Key, "") << "the first of two entries of one fingerprint is kept";
  EXPECT_EQ(a1.Category, findings::Area::Performance) << "unknown names keep the defaults";
  EXPECT_EQ(a1.Level, findings::Severity::Minor);
  EXPECT_EQ(a1.Tools, (std::vector<findings::Tool>{findings::Tool::Axe, findings::Tool::Pa11y}));
  EXPECT_EQ(a1.Pages, std::vector<std::string>{"https://a/"});
  const auto& b2 = (*b->Findings)[1];
  EXPECT_EQ(b2.Category, findings::Area::Links);
  EXPECT_TRUE(b2.Tools.empty());
  EXPECT_TRUE(b2.Pages.empty());
  EXPECT_EQ((*b->Findings)[2].Category, findings::Area::SEO);
}

/// WrittenRun() measured on mobile and desktop: the desktop run of the first page scores
/// otherwise and fails other checks; the second page has no desktop run.
report::SiteReport TwoDeviceRun() {
  report::SiteReport run = WrittenRun();
  run.Cfg.Preset = "mobile,desktop";
  audit::LighthouseRun desktop;
  desktop.Device = config::Device::Desktop;
  desktop.Audited = true;
  desktop.Performance = 0.97;
  desktop.SEO = 0.91;
  desktop.Runs = {{95, 91, std::nullopt, std::nullopt}, {99, 91, std::nullopt, std::nullopt}};
  desktop.FailingAudits = {{"uses-rel-preconnect", "Preconnect"}};
  run.Pages[0].OtherDevices = {desktop};
  run.DeviceAvg = {{config::Device::Mobile, {90, 100, -1, -1}},
                   {config::Device::Desktop, {97, 91, -1, -1}}};
  return run;
}

TEST(Baseline, ReadsEachDevicesRunOfAPage) {
  auto b = ParseBaseline(report::ResultsText(TwoDeviceRun()), "x");
  ASSERT_TRUE(b) << b.error().Message;
  EXPECT_EQ(b->Preset, "mobile,desktop");
  EXPECT_EQ(b->Devices, (std::vector{config::Device::Mobile, config::Device::Desktop}));
  EXPECT_TRUE(b->Measured(config::Device::Desktop));

  const BaselinePage& a = b->Pages[0];
  ASSERT_NE(a.On(config::Device::Mobile), nullptr);
  EXPECT_EQ(a.On(config::Device::Mobile), &a) << "the page's own members are the first device's";
  EXPECT_EQ(a.Scores.Score[0], 90);
  const BaselineRun* desktop = a.On(config::Device::Desktop);
  ASSERT_NE(desktop, nullptr);
  EXPECT_TRUE(desktop->Audited);
  EXPECT_EQ(desktop->Scores.Score[0], 97);
  EXPECT_EQ(desktop->Scores.Score[1], 91);
  EXPECT_EQ(desktop->Scores.Spread[0], (Range{95, 99}));
  EXPECT_EQ(desktop->FailingChecks,
            (std::vector<audit::AuditRef>{{"uses-rel-preconnect", "Preconnect"}}));
  EXPECT_EQ(b->Pages[1].On(config::Device::Desktop), nullptr)
      << "a page without a desktop run was not measured there";

  ASSERT_EQ(b->DeviceAverages.size(), 2u);
  EXPECT_EQ(b->DeviceAverages[1].Device, config::Device::Desktop);
  EXPECT_EQ(b->DeviceAverages[1].Values[0], 97);
  EXPECT_EQ(b->DeviceAverages[0].Values[0], 90);

  // A page that ended at the login page holds the login page's scores on every device.
  report::SiteReport toLogin = TwoDeviceRun();
  toLogin.Pages[0].RedirectedToLogin = true;
  auto login = ParseBaseline(report::ResultsText(toLogin), "x");
  ASSERT_TRUE(login) << login.error().Message;
  const BaselineRun* loginDesktop = login->Pages[0].On(config::Device::Desktop);
  ASSERT_NE(loginDesktop, nullptr);
  EXPECT_EQ(loginDesktop->Scores.Score[0], std::nullopt);
  EXPECT_FALSE(loginDesktop->Audited);
}

TEST(Baseline, EveryVersionReadsAsTheDevicesItMeasured) {
  // Before version 3 a file measured one device, the one its preset names; from version 3 on
  // site.devices lists them and each page's otherDevices holds the further ones.
  const struct {
    const char* name;
    const char* text;
    std::vector<config::Device> devices;
    std::optional<int64_t> desktopPerf;  // the first page's performance on desktop
    std::optional<int64_t> mobilePerf;
  } cases[] = {
      {"version 1, mobile",
       R"({"schemaVersion": 1, "site": {"preset": "mobile"},
           "pages": [{"url": "https://a/", "audited": true, "scores": {"performance": 61}}]})",
       {config::Device::Mobile},
       std::nullopt,
       61},
      {"version 2, desktop",
       R"({"schemaVersion": 2, "site": {"preset": "desktop"},
           "pages": [{"url": "https://a/", "audited": true, "scores": {"performance": 88}}]})",
       {config::Device::Desktop},
       88,
       std::nullopt},
      {"version 2: a member of version 3 is not read",
       R"({"schemaVersion": 2, "site": {"preset": "mobile", "devices": ["desktop", "mobile"]},
           "pages": [{"url": "https://a/", "scores": {"performance": 61},
                      "otherDevices": [{"device": "desktop", "scores": {"performance": 90}}]}]})",
       {config::Device::Mobile},
       std::nullopt,
       61},
      {"version 2 of no known preset: no device",
       R"({"schemaVersion": 2, "site": {"preset": "tablet"},
           "pages": [{"url": "https://a/", "scores": {"performance": 61}}]})",
       {},
       std::nullopt,
       std::nullopt},
      {"version 3, desktop first",
       R"({"schemaVersion": 3, "site": {"preset": "desktop,mobile", "devices": ["desktop", "mobile"]},
           "pages": [{"url": "https://a/", "scores": {"performance": 93},
                      "otherDevices": [{"device": "mobile", "scores": {"performance": 52}}]}]})",
       {config::Device::Desktop, config::Device::Mobile},
       93,
       52},
      {"version 3 without devices: its preset",
       R"({"schemaVersion": 3, "site": {"preset": "mobile,desktop"},
           "pages": [{"url": "https://a/", "scores": {"performance": 52},
                      "otherDevices": [{"device": "desktop", "scores": {"performance": 93}}]}]})",
       {config::Device::Mobile, config::Device::Desktop},
       93,
       52},
      {"version 3: entries of no device measured, of the first device, twice, are passed over",
       R"({"schemaVersion": 3, "site": {"preset": "mobile,desktop", "devices": ["mobile", "desktop"]},
           "pages": [{"url": "https://a/", "scores": {"performance": 52},
                      "otherDevices": [7, {"device": "tablet", "scores": {"performance": 1}},
                                       {"device": "mobile", "scores": {"performance": 2}},
                                       {"scores": {"performance": 3}},
                                       {"device": "desktop", "scores": {"performance": 93}},
                                       {"device": "desktop", "scores": {"performance": 4}}]}]})",
       {config::Device::Mobile, config::Device::Desktop},
       93,
       52},
      {"version 3 of one device: otherDevices names none it measured",
       R"({"schemaVersion": 3, "site": {"preset": "mobile", "devices": ["mobile"]},
           "pages": [{"url": "https://a/", "scores": {"performance": 52},
                      "otherDevices": [{"device": "desktop", "scores": {"performance": 93}}]}]})",
       {config::Device::Mobile},
       std::nullopt,
       52},
      {"version 3 with a device listed twice: no device",
       R"({"schemaVersion": 3, "site": {"preset": "mobile", "devices": ["mobile", "mobile"]},
           "pages": [{"url": "https://a/", "scores": {"performance": 52}}]})",
       {},
       std::nullopt,
       std::nullopt},
  };
  auto perfOn = [](const Baseline& b, config::Device d) -> std::optional<int64_t> {
    if (!b.Measured(d) || b.Pages.empty()) return std::nullopt;
    const BaselineRun* run = b.Pages[0].On(d);
    return run == nullptr ? std::nullopt : run->Scores.Score[0];
  };
  for (const auto& c : cases) {
    auto b = ParseBaseline(c.text, "x");
    ASSERT_TRUE(b) << c.name << ": " << b.error().Message;
    EXPECT_EQ(b->Devices, c.devices) << c.name;
    EXPECT_EQ(perfOn(*b, config::Device::Desktop), c.desktopPerf) << c.name;
    EXPECT_EQ(perfOn(*b, config::Device::Mobile), c.mobilePerf) << c.name;
  }
}

TEST(Baseline, WholeNumbersAreReadExactly) {
  struct Case {
    const char* value;
    std::optional<int64_t> links;
  };
  for (const Case& c : {
           Case{"9007199254740993", 9007199254740993},  // 2^53 + 1: a double holds no such number
           Case{"9223372036854775807", 9223372036854775807},
           Case{"18446744073709551615", 9223372036854775807},  // held at the largest
           Case{"\"9007199254740993\"", 9007199254740993},
           Case{"12.9", 12},
           Case{"-4", -4},
       }) {
    auto b = ParseBaseline(
        std::string(R"({"schemaVersion": 1, "pages": [], "site": {"runs": )") + c.value +
            R"(}, "security": {"siteone": {"state": "ran", "brokenLinks": )" + c.value + "}}}",
        "x");
    ASSERT_TRUE(b) << b.error().Message;
    EXPECT_EQ(b->BrokenLinks, c.links) << c.value;
    EXPECT_EQ(b->Runs, c.links.value_or(1)) << c.value;
  }
}

TEST(Baseline, OddMembersReadAsNotMeasured) {
  auto b = ParseBaseline(R"({"schemaVersion": 1, "site": "x", "averages": {"performance": 120},
    "pages": [
      7,
      {"scores": {"performance": 50}},
      {"url": "https://a.example/", "scores": {"performance": "90", "seo": -1, "accessibility": 55.9},
       "spread": {"performance": {"min": 95, "max": 80}},
       "failingChecks": [{"title": "no id"}, "x", {"id": "ok"}],
       "axe": {"state": "ran", "violations": "none"}, "pa11y": {"state": "ran"}}
    ],
    "security": {"zap": {"state": "ran", "alerts": [3, {"name": "A", "risk": "Low"}]}}})",
                         "x");
  ASSERT_TRUE(b) << b.error().Message;
  EXPECT_EQ(b->Runs, 1);
  EXPECT_EQ(b->Averages[0], std::nullopt) << "120 is no score";
  ASSERT_EQ(b->Pages.size(), 1u) << "entries without an address are passed over";
  const auto& p = b->Pages[0];
  EXPECT_EQ(p.Scores.Score[0], std::nullopt);
  EXPECT_EQ(p.Scores.Score[1], std::nullopt);
  EXPECT_EQ(p.Scores.Score[2], 55);
  EXPECT_EQ(p.Scores.Spread[0], std::nullopt) << "a reversed range is no range";
  EXPECT_FALSE(p.Audited);
  EXPECT_EQ(p.FailingChecks, (std::vector<audit::AuditRef>{{"ok", ""}}));
  EXPECT_EQ(p.AxeRules, std::vector<std::string>{}) << "ran, with an unreadable list";
  EXPECT_EQ(p.Pa11yCodes, std::vector<std::string>{});
  EXPECT_EQ(b->ZAPAlerts, (std::vector<AlertKey>{{"A", "Low"}}));
}

TEST(Baseline, ReadsTheFolderAndNamesTheFileInErrors) {
  ScratchDir dir;
  auto missing = ReadBaseline(dir.Path());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message.starts_with(dir.Path() + "/results.json: "))
      << missing.error().Message;

  dir.Write("results.json", R"({"schemaVersion": 9, "pages": []})");
  auto other = ReadBaseline(dir.Path() + "/");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().Message,
            dir.Path() + "/results.json: schema version 9, this program reads versions 1 to 3");

  dir.Write("results.json", report::ResultsDocument(WrittenRun()).dump());
  auto ok = ReadBaseline(dir.Path() + "/");
  ASSERT_TRUE(ok) << ok.error().Message;
  EXPECT_EQ(ok->Folder, std::filesystem::path(dir.Path()).filename().string())
      << "a trailing slash does not empty the name";
}

TEST(Baseline, EarlierRunsAreTheSameDomainsOlderFoldersNewestFirst) {
  ScratchDir root;
  for (const char* name :
       {"a.example_20261213_080000", "a.example_20261214_093000", "a.example_20261215_120000",
        "a.example_20261215_130000", "a.example_20261216_080000", "b.a.example_20261214_000000",
        "a.example_2026121_0930000", "a.example_20261214_09300x", "a.example:8080_20261214_000000",
        "a.example_20261214_093000_copy"}) {
    std::filesystem::create_directories(root.Path() + "/" + name);
  }
  root.Write("a.example_20261212_000000", "a file, not a folder");

  std::vector<std::string> names;
  for (const auto& p : EarlierRuns(root.Path(), "a.example", "20261215_130000")) {
    names.push_back(std::filesystem::path(p).filename().string());
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"a.example_20261215_120000", "a.example_20261214_093000",
                                      "a.example_20261213_080000"}));
  EXPECT_EQ(EarlierRuns(root.Path(), "a.example:8080", "20261215_130000").size(), 1u);
  EXPECT_TRUE(EarlierRuns(root.Path() + "/none", "a.example", "20261215_130000").empty());
}

}  // namespace
}  // namespace kwa::compare
