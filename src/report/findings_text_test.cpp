#include "report/findings_text.h"

#include <gtest/gtest.h>

#include "findings_support.h"

namespace kwa::report {
namespace {

using findings::Status;
using findings::WaiverMatch;

TEST(FindingsText, DurationsAndSizesRoundAsTheReportsShowThem) {
  struct Case {
    std::optional<double> value;
    std::string duration, size;
  };
  for (const Case& c : std::vector<Case>{
           {std::nullopt, "", ""},
           {0.0, "", ""},
           {0.4, "", ""},
           {-5.0, "", ""},
           {0.5, "~1 ms", "1 B"},
           {340.0, "~340 ms", "340 B"},
           {999.4, "~999 ms", "999 B"},
           {999.6, "~1.0 s", "1000 B"},
           {1234.0, "~1.2 s", "1 KiB"},
           {1250.0, "~1.3 s", "1 KiB"},
           {348160.0, "~348.2 s", "340 KiB"},
           {1048000.0, "~1048.0 s", "1023 KiB"},
           {1048575.0, "~1048.6 s", "1.0 MiB"},
           {5 * 1048576.0 + 104858, "~5347.7 s", "5.1 MiB"},
       }) {
    EXPECT_EQ(DurationText(c.value), c.duration) << c.value.value_or(-99);
    EXPECT_EQ(SizeText(c.value), c.size) << c.value.value_or(-99);
  }
}

TEST(FindingsText, SavingsSayOnlyWhatTheToolsGave) {
  findings::Group g = kwa::testing::MakeGroup("x", 1);
  EXPECT_EQ(SavingsText(g), "");
  g.SavingsBytes = 348160;
  EXPECT_EQ(SavingsText(g), "saves ~340 KiB");
  g.SavingsMs = 1234;
  EXPECT_EQ(SavingsText(g), "saves ~1.2 s, 340 KiB");
  EXPECT_EQ(SavingsAmount(g), "~1.2 s, 340 KiB");
  g.SavingsBytes = 0;  // a saving of nothing is none
  EXPECT_EQ(SavingsText(g), "saves ~1.2 s");
}

TEST(FindingsText, PagesAndTools) {
  EXPECT_EQ(PagesText(4, 5), "4 of 5 pages");
  EXPECT_EQ(PagesText(1, 1), "1 of 1 page");
  EXPECT_EQ(ToolsText({findings::Tool::Lighthouse, findings::Tool::Sitespeed, findings::Tool::ZAP}),
            "Lighthouse, sitespeed.io, ZAP");
  EXPECT_EQ(ToolsText({}), "");
}

TEST(FindingsText, ToolsNameTheDevicesOnlyOnARunOfSeveral) {
  using config::Device;
  using findings::Tool;
  struct Case {
    std::vector<Device> run;
    std::vector<Device> group;
    std::vector<Tool> tools;
    std::string devices, named;
  } cases[] = {
      // One device: the words of a run that knew no devices.
      {{}, {}, {Tool::Lighthouse, Tool::Axe}, "", "Lighthouse, axe"},
      {{Device::Mobile}, {Device::Mobile}, {Tool::Lighthouse, Tool::Axe}, "", "Lighthouse, axe"},
      {{Device::Desktop}, {Device::Desktop}, {Tool::Lighthouse}, "", "Lighthouse"},
      // Two devices.
      {{Device::Mobile, Device::Desktop},
       {Device::Mobile, Device::Desktop},
       {Tool::Lighthouse, Tool::Axe},
       "mobile and desktop",
       "Lighthouse (mobile and desktop), axe"},
      {{Device::Desktop, Device::Mobile},
       {Device::Desktop, Device::Mobile},
       {Tool::Lighthouse},
       "desktop and mobile",
       "Lighthouse (desktop and mobile)"},
      {{Device::Mobile, Device::Desktop},
       {Device::Desktop},
       {Tool::Lighthouse, Tool::Pa11y},
       "desktop only",
       "Lighthouse (desktop only), pa11y"},
      {{Device::Mobile, Device::Desktop}, {}, {Tool::Axe, Tool::Pa11y}, "", "axe, pa11y"},
  };
  for (const auto& c : cases) {
    findings::Findings f;
    f.Devices = c.run;
    findings::Group g = kwa::testing::MakeGroup("x", 1, findings::Severity::Serious, c.tools);
    g.Devices = c.group;
    EXPECT_EQ(DevicesText(g, f), c.devices) << c.named;
    EXPECT_EQ(GroupToolsText(g, f), c.named);
  }
}

TEST(FindingsText, StatusWithWaivers) {
  struct Case {
    Status state;
    bool measured;
    std::optional<WaiverMatch> waiver;
    std::string text;
  };
  const WaiverMatch inForce{1, "third-party widget", "2027-06-30", false};
  const WaiverMatch expired{2, "third-party widget", "2026-01-31", true};
  for (const Case& c : std::vector<Case>{
           {Status::New, true, std::nullopt, "new"},
           {Status::Persisting, true, std::nullopt, "persisting"},
           {Status::Unknown, true, std::nullopt, "status unknown"},
           {Status::Unknown, false, std::nullopt, ""},
           {Status::New, true, inForce, "waived: third-party widget"},
           {Status::Unknown, false, inForce, "waived: third-party widget"},
           {Status::New, true, WaiverMatch{1, "", "2027-06-30", false}, "waived"},
           {Status::Persisting, true, expired, "persisting · waiver expired on 2026-01-31"},
           {Status::Unknown, false, expired, "waiver expired on 2026-01-31"},
       }) {
    findings::Group g = kwa::testing::MakeGroup("x", 1);
    g.State = c.state;
    g.Waiver = c.waiver;
    EXPECT_EQ(StatusText(g, c.measured), c.text) << c.text;
  }
}

TEST(FindingsText, NoGroupsNeverClaimsNoProblemsWhenNothingWasMeasured) {
  findings::Findings f;
  EXPECT_EQ(NoGroupsText(f),
            "Nothing was measured: no tool reported on any page, so there is no list of problems.");
  f.PagesAudited = 7;
  EXPECT_EQ(NoGroupsText(f), "No problems found on the 7 pages audited.");
}

}  // namespace
}  // namespace kwa::report
