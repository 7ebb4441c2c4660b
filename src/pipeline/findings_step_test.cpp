#include "pipeline/findings_step.h"

#include <gtest/gtest.h>

namespace kwa::pipeline {
namespace {

/// One page where axe found an image without alternative text.
report::SiteReport ReportWithOneProblem() {
  report::SiteReport report;
  audit::AuditResult page;
  page.URL = "https://a.example/";
  page.Lighthouse.Audited = true;
  page.AxeRun = audit::ToolRun::Ran();
  page.AxeViolations = {{"image-alt",
                         "critical",
                         "Images must have alternate text",
                         1,
                         "Images must have alternate text",
                         {"img.hero"}}};
  page.Pa11yRun = audit::ToolRun::Skipped("--skip");
  page.SitespeedRun = audit::ToolRun::Skipped("--skip");
  report.Pages = {page};
  report.Site.ZAP.Error = report.Site.SiteOne.Error = "skipped (--skip)";
  return report;
}

TEST(FindingsStep, TheWaiverDateIsTheLocalDay) {
  std::tm t{};
  t.tm_year = 2027 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 9;
  t.tm_hour = 23;
  EXPECT_EQ(WaiverDate(t), "2027-01-09");
  EXPECT_EQ(Today().size(), 10u);
}

TEST(FindingsStep, StatusesAreDecidedOnTheBaselineTheComparisonChose) {
  // No comparison: every status unknown, nothing "new".
  report::SiteReport report = ReportWithOneProblem();
  GatherFindings(report, nullptr, "2026-12-16");
  ASSERT_EQ(report.Findings.Groups.size(), 1u);
  EXPECT_FALSE(report.Findings.StatusMeasured);
  EXPECT_EQ(report.Findings.Groups[0].State, findings::Status::Unknown);
  const findings::Group seen = report.Findings.Groups[0];

  // A baseline written before findings were kept: the same.
  report.Changes.emplace();
  GatherFindings(report, nullptr, "2026-12-16");
  EXPECT_FALSE(report.Findings.StatusMeasured);
  EXPECT_EQ(report.Findings.Groups[0].State, findings::Status::Unknown);

  // A baseline that kept none: new. One that kept this group: persisting.
  report.Changes->BaselineFindings = std::vector<findings::BaselineGroup>{};
  GatherFindings(report, nullptr, "2026-12-16");
  EXPECT_TRUE(report.Findings.StatusMeasured);
  EXPECT_EQ(report.Findings.Groups[0].State, findings::Status::New);
  findings::BaselineGroup before;
  before.Fingerprint = seen.Fingerprint;
  before.Key = seen.Key;
  before.Category = seen.Category;
  before.Level = seen.Level;
  before.Tools = seen.Tools;
  before.Pages = seen.Pages;
  report.Changes->BaselineFindings = std::vector<findings::BaselineGroup>{before};
  GatherFindings(report, nullptr, "2026-12-16");
  EXPECT_EQ(report.Findings.Groups[0].State, findings::Status::Persisting);
  EXPECT_TRUE(report.Findings.Gone.empty());
}

TEST(FindingsStep, WaiversAreAppliedAsOfTheDayGiven) {
  report::SiteReport report = ReportWithOneProblem();
  GatherFindings(report, nullptr, "2026-12-16");
  ASSERT_EQ(report.Findings.Groups.size(), 1u);
  findings::Waivers waivers;
  waivers.File = "w.json";
  findings::Waiver w;
  w.Entry = 1;
  w.Fingerprint = report.Findings.Groups[0].Fingerprint;
  w.Reason = "the vendor's banner";
  w.Expires = "2026-12-31";
  waivers.Entries = {w};

  GatherFindings(report, &waivers, "2026-12-16");
  ASSERT_TRUE(report.Findings.Groups[0].Waiver.has_value());
  EXPECT_TRUE(report.Findings.Groups[0].Waived());
  EXPECT_TRUE(report.Findings.Warnings.empty());

  // Past its date the group is shown with it but counts again, and a warning names it.
  GatherFindings(report, &waivers, "2027-01-01");
  ASSERT_TRUE(report.Findings.Groups[0].Waiver.has_value());
  EXPECT_FALSE(report.Findings.Groups[0].Waived());
  EXPECT_EQ(report.Findings.Warnings.size(), 1u);
}

}  // namespace
}  // namespace kwa::pipeline
