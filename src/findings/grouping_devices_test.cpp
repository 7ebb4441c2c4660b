/// Findings of a run that measured each page on two devices: one group per problem whichever
/// devices showed it, its devices listed, its pages and items counted once.
#include <gtest/gtest.h>

#include "findings/grouping.h"
#include "findings/merge_tables.h"
#include "findings/status.h"

namespace kwa::findings {
namespace {

using config::Device;

const std::vector<Device> kBoth = {Device::Mobile, Device::Desktop};

audit::LighthouseFinding lighthouse(std::string id, std::string category, double weight,
                                    std::vector<std::string> items = {},
                                    std::optional<double> ms = {}) {
  audit::LighthouseFinding f;
  f.ID = id;
  f.Title = id;
  f.Category = std::move(category);
  f.Weight = weight;
  f.SavingsMs = ms;
  for (auto& t : items) f.Items.push_back({std::move(t), std::nullopt, std::nullopt});
  return f;
}

audit::LighthouseRun run(Device d, std::vector<audit::LighthouseFinding> found) {
  audit::LighthouseRun lh;
  lh.Device = d;
  lh.Audited = true;
  lh.Findings = std::move(found);
  return lh;
}

/// Two pages measured on mobile and desktop: render-blocking CSS on both devices of both pages
/// (mobile's savings larger), text too small to read on mobile only, an axe problem once a page.
std::vector<audit::AuditResult> twoDevicePages() {
  std::vector<audit::AuditResult> pages(2);
  for (size_t i = 0; i < pages.size(); ++i) {
    audit::AuditResult& p = pages[i];
    p.URL = "https://example.org/" + std::to_string(i);
    p.AxeRun = p.Pa11yRun = audit::ToolRun::Ran();
    p.AxeViolations = {{"region", "moderate", "d", 1, "Content in landmarks", {"div.x"}}};
    p.Lighthouse =
        run(Device::Mobile,
            {lighthouse("render-blocking-resources", "performance", 0, {"/s.css"}, 900 - 100.0 * i),
             lighthouse("font-size", "seo", 7, {"p.tiny"})});
    p.OtherDevices = {run(Device::Desktop, {lighthouse("render-blocking-resources", "performance",
                                                       0, {"/s.css"}, 300)})};
  }
  return pages;
}

const Group* find(const Findings& f, std::string_view key) {
  for (const auto& g : f.Groups) {
    if (g.Key == key) return &g;
  }
  return nullptr;
}

TEST(GroupFindingsOnTwoDevices, AProblemOnBothDevicesIsOneGroupCountedOnce) {
  const Findings f = GroupFindings(twoDevicePages(), {}, kBoth);
  EXPECT_EQ(f.Devices, kBoth);
  EXPECT_EQ(f.PagesAudited, 2) << "a page measured on two devices is one page";
  ASSERT_EQ(f.Groups.size(), 3u);

  const Group* blocking = find(f, "lighthouse:render-blocking-resources");
  ASSERT_NE(blocking, nullptr);
  EXPECT_EQ(blocking->Devices, kBoth);
  EXPECT_EQ(blocking->Pages,
            (std::vector<std::string>{"https://example.org/0", "https://example.org/1"}));
  ASSERT_EQ(blocking->Items.size(), 1u);
  EXPECT_EQ(blocking->Items[0].Target, "/s.css");
  EXPECT_EQ(blocking->Items[0].Pages, 2) << "an item on both devices of a page is on one page";
  EXPECT_EQ(blocking->SavingsMs, 900.0 + 800.0) << "each page's largest saving, once";
  // One member per device and page, each with its device.
  ASSERT_EQ(blocking->Members.size(), 4u);
  EXPECT_EQ(blocking->Members[0].Device, Device::Mobile);
  EXPECT_EQ(blocking->Members[1].Device, Device::Desktop);
  EXPECT_EQ(blocking->Members[1].Page, 0u);
  EXPECT_EQ(blocking->Members[3].Page, 1u);

  const Group* target = find(f, "lighthouse:font-size");
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->Devices, std::vector<Device>{Device::Mobile});

  const Group* region = find(f, "axe:region");
  ASSERT_NE(region, nullptr);
  EXPECT_TRUE(region->Devices.empty()) << "axe runs once a page, on no device of the run's";
  EXPECT_EQ(region->Pages.size(), 2u);
  ASSERT_EQ(region->Members.size(), 2u);
  EXPECT_FALSE(region->Members[0].Device);
}

TEST(GroupFindingsOnTwoDevices, TheFingerprintAndPagesAreThoseOfAOneDeviceRun) {
  std::vector<audit::AuditResult> mobileOnly = twoDevicePages();
  for (auto& p : mobileOnly) p.OtherDevices.clear();
  const Findings one = GroupFindings(mobileOnly, {}, std::vector<Device>{Device::Mobile});
  const Findings two = GroupFindings(twoDevicePages(), {}, kBoth);
  ASSERT_EQ(one.Groups.size(), two.Groups.size());
  for (const Group& g : one.Groups) {
    const Group* same = find(two, g.Key);
    ASSERT_NE(same, nullptr) << g.Key;
    EXPECT_EQ(same->Fingerprint, g.Fingerprint) << g.Key;
    EXPECT_EQ(same->Fingerprint, FingerprintOf(g.Key)) << "no device in it";
    EXPECT_EQ(same->Pages, g.Pages) << g.Key;
    EXPECT_EQ(same->Level, g.Level) << g.Key;
  }
  EXPECT_EQ(one.PagesAudited, two.PagesAudited);
  EXPECT_EQ(find(one, "lighthouse:render-blocking-resources")->Devices,
            std::vector<Device>{Device::Mobile});
}

TEST(GroupFindingsOnTwoDevices, ADeviceThatDidNotMeasureAPageGivesNothingThere) {
  struct Case {
    const char* what;
    void (*change)(audit::AuditResult&);
    std::vector<Device> blocking;  // the render-blocking group's devices
    int64_t pagesAudited;
  } cases[] = {
      {"desktop failed on both pages",
       [](audit::AuditResult& p) { p.OtherDevices[0].Audited = false; },
       {Device::Mobile},
       2},
      {"no desktop run kept",
       [](audit::AuditResult& p) { p.OtherDevices.clear(); },
       {Device::Mobile},
       2},
      {"mobile failed: the page is still audited, by desktop and axe",
       [](audit::AuditResult& p) { p.Lighthouse.Audited = false; },
       {Device::Desktop},
       2},
      {"the login page: nothing on any device",
       [](audit::AuditResult& p) { p.RedirectedToLogin = true; },
       {},
       0},
  };
  for (const auto& c : cases) {
    std::vector<audit::AuditResult> pages = twoDevicePages();
    for (auto& p : pages) c.change(p);
    const Findings f = GroupFindings(pages, {}, kBoth);
    EXPECT_EQ(f.PagesAudited, c.pagesAudited) << c.what;
    const Group* blocking = find(f, "lighthouse:render-blocking-resources");
    if (c.blocking.empty()) {
      EXPECT_EQ(blocking, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(blocking, nullptr) << c.what;
    EXPECT_EQ(blocking->Devices, c.blocking) << c.what;
    EXPECT_EQ(blocking->Pages.size(), 2u) << c.what;
  }
}

TEST(GroupFindingsOnTwoDevices, DevicesComeInTheRunsOrderAndInsightsOfEitherMerge) {
  // desktop,mobile: the first device's run is desktop's. Only desktop's Lighthouse gave the
  // insight that replaces the audit mobile's reported: one problem all the same.
  std::vector<audit::AuditResult> pages(1);
  pages[0].URL = "https://example.org/";
  auto insight = lighthouse("render-blocking-insight", "performance", 0, {"/s.css"}, 200);
  insight.Replaces = {"render-blocking-resources"};
  pages[0].Lighthouse = run(Device::Desktop, {insight});
  pages[0].OtherDevices = {run(Device::Mobile, {lighthouse("render-blocking-resources",
                                                           "performance", 0, {"/s.css"}, 700)})};
  const std::vector<Device> order = {Device::Desktop, Device::Mobile};
  const Findings f = GroupFindings(pages, {}, order);
  ASSERT_EQ(f.Groups.size(), 1u);
  EXPECT_EQ(f.Groups[0].Key, "lighthouse:render-blocking-insight");
  EXPECT_EQ(f.Groups[0].Devices, order);
  EXPECT_EQ(f.Groups[0].SavingsMs, 700.0);
}

TEST(DecideStatusOnTwoDevices, FixedOnlyWhereEveryDeviceLookedAgain) {
  const std::string url = "https://example.org/0";
  auto gone = [&](std::vector<Device> devices) {
    BaselineGroup b;
    b.Key = "lighthouse:gone";
    b.Fingerprint = FingerprintOf(b.Key);
    b.Tools = {Tool::Lighthouse};
    b.Pages = {url};
    b.Devices = std::move(devices);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<Device> run;
    std::vector<Device> baseline;
    void (*change)(audit::AuditResult&);
    Status want;
  } cases[] = {
      {"both devices measured again",
       kBoth,
       {Device::Mobile},
       [](audit::AuditResult&) {},
       Status::Fixed},
      {"desktop failed now",
       kBoth,
       {Device::Mobile},
       [](audit::AuditResult& p) { p.OtherDevices[0].Audited = false; },
       Status::Unknown},
      {"desktop not kept now",
       kBoth,
       {},
       [](audit::AuditResult& p) { p.OtherDevices.clear(); },
       Status::Unknown},
      {"seen on desktop then, measured on mobile alone now",
       {Device::Mobile},
       kBoth,
       [](audit::AuditResult& p) { p.OtherDevices.clear(); },
       Status::Unknown},
      {"a baseline that named no device, one device now",
       {Device::Mobile},
       {},
       [](audit::AuditResult& p) { p.OtherDevices.clear(); },
       Status::Fixed},
  };
  for (const auto& c : cases) {
    std::vector<audit::AuditResult> pages = twoDevicePages();
    c.change(pages[0]);
    Findings f = GroupFindings(pages, {}, c.run);
    const std::vector<BaselineGroup> base = {gone(c.baseline),
                                             {FingerprintOf("lighthouse:render-blocking-resources"),
                                              "lighthouse:render-blocking-resources",
                                              "",
                                              Area::Performance,
                                              Severity::Moderate,
                                              {Tool::Lighthouse},
                                              {url},
                                              {Device::Mobile}}};
    DecideStatus(f, &base, pages, {});
    ASSERT_EQ(f.GoneStatus.size(), 1u) << c.what;
    EXPECT_EQ(f.GoneStatus[0], c.want) << c.what;
    // Matched by fingerprint whatever devices showed it then and now.
    EXPECT_EQ(find(f, "lighthouse:render-blocking-resources")->State, Status::Persisting) << c.what;
  }
}

}  // namespace
}  // namespace kwa::findings
