/// The budget on a run of two devices: each Lighthouse limit per device, every device measured
/// or "not measured", never passed.
#include <gtest/gtest.h>

#include "budget/check.h"
#include "budget/junit.h"

namespace kwa::budget {
namespace {

using config::Device;

const std::vector<Device> kBoth = {Device::Mobile, Device::Desktop};

Budget Parsed(const std::string& text) {
  auto b = ParseBudget(text, "b.json");
  EXPECT_TRUE(b) << b.error().Message;
  return b ? *b : Budget{};
}

audit::LighthouseRun Run(Device d, double performance, double lcp) {
  audit::LighthouseRun lh;
  lh.Device = d;
  lh.Audited = true;
  lh.Performance = performance;
  lh.SEO = 0.9;
  lh.Accessibility = 1.0;
  lh.BestPractices = 0.8;
  lh.Metrics.LCP.Value = lcp;
  return lh;
}

/// A page measured on mobile and desktop, axe run once on it.
audit::AuditResult Page(const std::string& url, double mobile, double desktop) {
  audit::AuditResult r;
  r.URL = url;
  r.Lighthouse = Run(Device::Mobile, mobile, 4000);
  r.OtherDevices = {Run(Device::Desktop, desktop, 1500)};
  r.AxeRun = audit::ToolRun::Ran();
  r.AxeViolations = {{"image-alt", "critical", "", 3}};
  return r;
}

/// "key limit=actual:verdict" per assertion of `page`, in order.
std::vector<std::string> Lines(const Outcome& o, const std::string& page) {
  std::vector<std::string> out;
  for (const auto& a : o.Assertions) {
    if (a.Page != page) continue;
    out.push_back(a.Key + " " + LimitText(a) + "=" + ActualText(a) +
                  (a.Passed ? ":pass" : ":FAIL"));
  }
  return out;
}

TEST(CheckDevicesRun, EachLighthouseLimitOncePerDeviceTheRuleHoldsTo) {
  struct Case {
    const char* name;
    const char* budget;
    std::vector<std::string> lines;
  } cases[] = {
      {"no device: every device, axe once in the first device's pass",
       R"([{"minScore": {"performance": 80}, "maxAxe": {"critical": 0},
            "maxMetric": {"lcp": 2500}}])",
       {"minScore.performance ≥ 80 on mobile=60:FAIL",
        "maxMetric.lcp ≤ 2500 ms on mobile=4000 ms:FAIL", "maxAxe.critical ≤ 0=1:FAIL",
        "minScore.performance ≥ 80 on desktop=95:pass",
        "maxMetric.lcp ≤ 2500 ms on desktop=1500 ms:pass"}},
      {"desktop only",
       R"([{"device": "desktop", "minScore": {"performance": 80}, "maxAxe": {"critical": 0}}])",
       {"minScore.performance ≥ 80 on desktop=95:pass", "maxAxe.critical ≤ 0=1:FAIL"}},
      {"mobile only",
       R"([{"device": "mobile", "minScore": {"performance": 50}}])",
       {"minScore.performance ≥ 50 on mobile=60:pass"}},
  };
  for (const auto& c : cases) {
    Outcome o = Check(Parsed(c.budget), {Page("https://a/", 0.6, 0.95)}, {}, nullptr, true, nullptr,
                      true, kBoth);
    EXPECT_EQ(Lines(o, "https://a/"), c.lines) << c.name;
  }
}

TEST(CheckDevicesRun, APageNotMeasuredOnADeviceIsNotMeasuredThereNeverPassed) {
  audit::AuditResult failed = Page("https://a/failed", 0.9, 0.9);
  failed.OtherDevices[0].Audited = false;  // desktop's run failed; its stale score is no score
  audit::AuditResult missing = Page("https://a/missing", 0.9, 0.9);
  missing.OtherDevices.clear();  // no desktop run kept at all
  audit::AuditResult login = Page("https://a/login", 1, 1);
  login.RedirectedToLogin = true;
  Budget b = Parsed(R"([{"minScore": {"performance": 50}}])");
  Outcome o = Check(b, {failed, missing, login}, {}, nullptr, true, nullptr, true, kBoth);
  EXPECT_EQ(Lines(o, failed.URL),
            (std::vector<std::string>{
                "minScore.performance ≥ 50 on mobile=90:pass",
                "minScore.performance ≥ 50 on desktop=not measured (the Lighthouse run "
                "failed):FAIL"}));
  EXPECT_EQ(Lines(o, missing.URL),
            (std::vector<std::string>{
                "minScore.performance ≥ 50 on mobile=90:pass",
                "minScore.performance ≥ 50 on desktop=not measured (no Lighthouse run on "
                "desktop):FAIL"}));
  EXPECT_EQ(Lines(o, login.URL),
            (std::vector<std::string>{
                "minScore.performance ≥ 50 on mobile=not measured (redirected to login):FAIL",
                "minScore.performance ≥ 50 on desktop=not measured (redirected to login):FAIL"}));
  EXPECT_EQ(o.Errors(), 4);
}

TEST(CheckDevicesRun, ARuleOfADeviceNotMeasuredFailsClosed) {
  // Refused at start; a run that reached the check all the same does not pass it.
  Budget b = Parsed(R"([{"device": "desktop", "minScore": {"performance": 50},
                         "maxAxe": {"critical": 5}}])");
  audit::AuditResult page = Page("https://a/", 0.9, 0.9);
  page.OtherDevices.clear();
  const std::vector<Device> mobile = {Device::Mobile};
  Outcome o = Check(b, {page}, {}, nullptr, true, nullptr, true, mobile);
  EXPECT_EQ(Lines(o, page.URL),
            (std::vector<std::string>{
                "minScore.performance ≥ 50=not measured (the run did not measure desktop):FAIL",
                "maxAxe.critical ≤ 5=1:pass"}));
}

TEST(CheckDevicesRun, OneDeviceNamesNoDeviceWhateverTheRecordSays) {
  // A desktop run resumed from an older journal: its records say mobile, the default.
  audit::AuditResult page = Page("https://a/", 0.6, 0.95);
  page.OtherDevices.clear();
  Budget b = Parsed(R"([{"minScore": {"performance": 50}},
                        {"device": "desktop", "minScore": {"performance": 70}}])");
  const std::vector<Device> desktop = {Device::Desktop};
  Outcome o = Check(b, {page}, {}, nullptr, true, nullptr, true, desktop);
  EXPECT_EQ(Lines(o, page.URL), (std::vector<std::string>{"minScore.performance ≥ 50=60:pass",
                                                          "minScore.performance ≥ 70=60:FAIL"}));
  for (const auto& a : o.Assertions) EXPECT_FALSE(a.Device);
  EXPECT_EQ(BudgetJson(o)["assertions"][0].count("device"), 0u);
  // Named or not, one device gives the outcome of a run that named none.
  Budget plain = Parsed(R"([{"minScore": {"performance": 50}}])");
  EXPECT_EQ(BudgetJson(Check(plain, {page}, {}, nullptr, true, nullptr, true, desktop)),
            BudgetJson(Check(plain, {page}, {})));
}

TEST(CheckDevicesRun, ScoreDropsAreCheckedOnTheComparedDevice) {
  Budget b = Parsed(R"([{"maxScoreDrop": {"performance": 3}}])");
  compare::Comparison changes;
  compare::PageChange p;
  p.URL = "https://a/";
  p.Scores = {{compare::Category::Performance, 90, 60, false}};
  changes.Pages.push_back(p);
  // Desktop is compared with the baseline's desktop: its own drop, never mobile's.
  compare::DeviceChanges desktop;
  desktop.Device = Device::Desktop;
  p.Scores = {{compare::Category::Performance, 99, 95, false}};
  desktop.Pages.push_back(p);
  changes.OtherDevices.push_back(desktop);
  Outcome o = Check(b, {Page("https://a/", 0.6, 0.95)}, {}, &changes, true, nullptr, true, kBoth);
  EXPECT_EQ(
      Lines(o, "https://a/"),
      (std::vector<std::string>{"maxScoreDrop.performance ≤ 3 points on mobile=30 points:FAIL",
                                "maxScoreDrop.performance ≤ 3 points on desktop=4 points:FAIL"}));

  // A device the baseline did not measure has no drop to check, as a page new since it.
  changes.OtherDevices[0] = compare::DeviceChanges{.Device = Device::Desktop, .NewDevice = true};
  o = Check(b, {Page("https://a/", 0.6, 0.95)}, {}, &changes, true, nullptr, true, kBoth);
  EXPECT_EQ(
      Lines(o, "https://a/"),
      (std::vector<std::string>{"maxScoreDrop.performance ≤ 3 points on mobile=30 points:FAIL"}));
}

findings::Group Group(const std::string& key, findings::Area area, std::vector<Device> devices,
                      std::vector<findings::Tool> tools) {
  findings::Group g;
  g.Key = g.Fingerprint = key;
  g.Category = area;
  g.Level = findings::Severity::Serious;
  g.Devices = std::move(devices);
  g.Tools = std::move(tools);
  g.Pages = {"https://a/"};
  return g;
}

TEST(CheckDevicesRun, FindingLimitsOfADeviceCountWhatThatDeviceShowed) {
  using findings::Area;
  using findings::Tool;
  findings::Findings found;
  found.Devices = kBoth;
  found.Groups = {
      Group("both", Area::Performance, kBoth, {Tool::Lighthouse}),
      Group("mobile", Area::Performance, {Device::Mobile}, {Tool::Lighthouse}),
      Group("desktop", Area::Performance, {Device::Desktop}, {Tool::Lighthouse}),
      Group("coach", Area::Performance, {}, {Tool::Sitespeed}),
      Group("contrast", Area::Accessibility, {Device::Mobile}, {Tool::Lighthouse, Tool::Axe}),
  };
  Budget b = Parsed(R"([{"maxFindings": {"performance": 0, "accessibility": 0}},
                        {"device": "mobile", "maxFindings": {"performance": 0}},
                        {"device": "desktop", "maxFindings": {"performance": 0,
                                                              "accessibility": 0}}])");
  audit::SiteAuditData site;
  Outcome o = Check(b, {Page("https://a/", 0.6, 0.95)}, site, nullptr, true, &found, true, kBoth);
  std::vector<std::string> seen;
  for (const auto& a : o.Assertions) {
    seen.push_back("rule " + std::to_string(a.Rule) + " " + a.Key + " " + LimitText(a) + "=" +
                   ActualText(a));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      // Once each, whichever devices showed it.
                      "rule 1 maxFindings.performance ≤ 0=4",
                      "rule 1 maxFindings.accessibility ≤ 0=1",
                      "rule 2 maxFindings.performance ≤ 0 on mobile=3",
                      // axe saw the contrast problem on the page, for every device.
                      "rule 3 maxFindings.performance ≤ 0 on desktop=3",
                      "rule 3 maxFindings.accessibility ≤ 0 on desktop=1",
                  }));

  // Desktop not measured on the page: what only desktop shows was never looked for there.
  audit::AuditResult failed = Page("https://a/", 0.6, 0.95);
  failed.OtherDevices[0].Audited = false;
  Outcome gap = Check(b, {failed}, site, nullptr, true, &found, true, kBoth);
  ASSERT_EQ(gap.Assertions.size(), 5u);
  EXPECT_EQ(ActualText(gap.Assertions[0]),
            "not measured (https://a/ has no Lighthouse performance score on desktop)");
  EXPECT_EQ(ActualText(gap.Assertions[2]), "3") << "mobile measured it";
  EXPECT_EQ(ActualText(gap.Assertions[3]),
            "not measured (https://a/ has no Lighthouse performance score on desktop)");
  EXPECT_EQ(ActualText(gap.Assertions[4]), "1") << "axe looked for accessibility problems";
}

TEST(CheckDevicesRun, JUnitHasACasePerPageRuleAndDevice) {
  Budget b = Parsed(R"([{"minScore": {"performance": 80}, "maxAxe": {"critical": 0}}])");
  Outcome o = Check(b, {Page("https://a/", 0.6, 0.95)}, {}, nullptr, true, nullptr, true, kBoth);
  const std::string xml = JUnitXml(o, "https://a");
  EXPECT_NE(xml.find("tests=\"3\" failures=\"2\""), std::string::npos) << xml;
  const size_t mobile = xml.find("<testcase classname=\"https://a/\" name=\"rule 1 (mobile)\"");
  const size_t plain = xml.find("<testcase classname=\"https://a/\" name=\"rule 1\"");
  const size_t desktop = xml.find("<testcase classname=\"https://a/\" name=\"rule 1 (desktop)\"");
  ASSERT_NE(mobile, std::string::npos) << xml;
  ASSERT_NE(plain, std::string::npos) << xml;
  ASSERT_NE(desktop, std::string::npos) << xml;
  EXPECT_LT(mobile, plain);
  EXPECT_LT(plain, desktop);
  EXPECT_NE(xml.find("message=\"minScore.performance ≥ 80 on mobile: 60\""), std::string::npos)
      << xml;
  EXPECT_NE(xml.find("PASS minScore.performance ≥ 80 on desktop: 95"), std::string::npos) << xml;

  const nlohmann::json j = BudgetJson(o);
  ASSERT_EQ(j["assertions"].size(), 3u);
  EXPECT_EQ(j["assertions"][0]["device"], "mobile");
  EXPECT_EQ(j["assertions"][1].count("device"), 0u) << "axe has no device";
  EXPECT_EQ(j["assertions"][2]["device"], "desktop");
}

}  // namespace
}  // namespace kwa::budget
