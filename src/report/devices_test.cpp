#include "report/devices.h"

#include <gtest/gtest.h>

namespace kwa::report {
namespace {

using config::Device;

TEST(ReportDevices, TheFirstDeviceIsThePagesOwnRunAndAnotherOnlyWhereMeasured) {
  audit::AuditResult page;
  page.SafeName = "p";
  // A record of an earlier version: its run names no device (mobile by default).
  page.Lighthouse.Performance = 0.5;
  audit::LighthouseRun desktop;
  desktop.Device = Device::Desktop;
  desktop.Performance = 0.9;
  const std::vector<Device> desktopFirst = {Device::Desktop, Device::Mobile};
  // Desktop first: the page's own run is the desktop one whatever it names, and the mobile
  // run is not taken for it.
  EXPECT_EQ(RunOnDevice(page, desktopFirst, 0), &page.Lighthouse);
  EXPECT_EQ(RunOnDevice(page, desktopFirst, 1), nullptr);
  EXPECT_EQ(RunOnDevice(page, desktopFirst, 2), nullptr);
  page.OtherDevices = {desktop};
  const std::vector<Device> mobileFirst = {Device::Mobile, Device::Desktop};
  EXPECT_EQ(RunOnDevice(page, mobileFirst, 1), &page.OtherDevices[0]);
  EXPECT_EQ(RunOnDevice(page, desktopFirst, 1), nullptr);
}

TEST(ReportDevices, AveragesComeFromTheDevicesEntryAndAreMissingWithoutOne) {
  SiteReport report;
  report.Avg = {10, 20, 30, 40};
  const std::vector<Device> both = {Device::Mobile, Device::Desktop};
  // Without DeviceAvg the first device still has the site's averages; the second has none.
  EXPECT_EQ(AveragesOnDevice(report, both, 0).Performance, 10);
  EXPECT_EQ(AveragesOnDevice(report, both, 1).Performance, -1);
  report.DeviceAvg = {{Device::Desktop, {90, 91, 92, 93}}, {Device::Mobile, {11, 21, 31, 41}}};
  EXPECT_EQ(AveragesOnDevice(report, both, 0).SEO, 21);
  EXPECT_EQ(AveragesOnDevice(report, both, 1).BestPractices, 93);
}

TEST(ReportDevices, TheGapIsTheSecondMinusTheFirstOfTheShownScores) {
  struct Case {
    audit::Score first, second;
    std::optional<int64_t> gap;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{
           {0.62, 0.91, 29, "+29"},
           {0.95, 0.90, -5, "\u22125"},
           {0.5, 0.5, 0, "0"},
           // Shown scores, rounded half to even: 0.625 shows 62, 0.915 shows 92.
           {0.625, 0.915, 30, "+30"},
           {audit::NotAvailable(), 0.9, std::nullopt, ""},
           {0.9, std::string("error"), std::nullopt, ""},
       }) {
    EXPECT_EQ(ScoreGap(c.first, c.second), c.gap);
    if (c.gap) {
      EXPECT_EQ(GapText(*c.gap), c.text);
    }
  }
  EXPECT_EQ(DevicesText({Device::Desktop, Device::Mobile}), "desktop / mobile");
  EXPECT_EQ(DevicesText({Device::Mobile}), "mobile");
}

}  // namespace
}  // namespace kwa::report
