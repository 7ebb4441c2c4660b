#include "audit/types.h"

#include <gtest/gtest.h>

#include <cmath>

#include "report/display.h"

namespace kwa::audit {
namespace {

TEST(ScoreForms, TextRoundsHalfToEvenWhileNumberTruncates) {
  struct Case {
    double f;
    const char* text;
    int64_t num;
  } cases[] = {
      {0.0, "0", 0},     {0.5, "50", 50},    {1.0, "100", 100}, {0.29, "29", 28},  {0.57, "57", 56},
      {0.125, "12", 12}, {0.995, "100", 99}, {0.955, "96", 95}, {0.905, "90", 90}, {0.87, "87", 87},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report::FormatScore(Score(c.f)), c.text) << c.f;
    EXPECT_EQ(ScoreForAverages(Score(c.f)), c.num) << c.f;
    // The number machine-readable output carries is the one the reports print.
    EXPECT_EQ(std::to_string(ShownScore(Score(c.f)).value_or(-1)), c.text) << c.f;
  }
  for (double odd : {-0.01, 1.01, 1e17, std::nan("")}) EXPECT_FALSE(ShownScore(Score(odd)));
}

TEST(ScoreForms, WholeNumbersAreWrittenInFull) {
  EXPECT_EQ(FormatWhole(2.5), "2");
  EXPECT_EQ(FormatWhole(-3.5), "-4");
  EXPECT_EQ(FormatWhole(1e300).size(), 301u);
  EXPECT_EQ(FormatWhole(-1.7976931348623157e308).size(), 310u);
}

TEST(ScoreForms, MissingScoresOfEveryKind) {
  // A number outside 0 to 1 is no score: 1e17 and beyond would overflow the whole number.
  for (const Score& s : {Score(NoValue{}), NotAvailable(), Score(std::string("true")), Score(1e17),
                         Score(1e300), Score(-0.01), Score(-1e300), Score(1.0000001)}) {
    EXPECT_EQ(report::FormatScore(s), "N/A");
    EXPECT_EQ(ScoreForAverages(s), -1);
    EXPECT_FALSE(ShownScore(s));
  }
}

TEST(AuditResultRecord, StartsWithTheDocumentedInitialValues) {
  AuditResult r;
  EXPECT_EQ(report::FormatScore(r.Lighthouse.Performance), "N/A");
  EXPECT_EQ(r.BPNum(), -1);
  EXPECT_EQ(std::get<std::string>(r.Lighthouse.SEO), "N/A");
  EXPECT_EQ(report::YesNoText(r.Facts.HasViewport), "N/A");
  EXPECT_TRUE(r.ObservatoryGrade.empty());
  EXPECT_TRUE(r.Sitespeed.TTFB.empty());
  EXPECT_EQ(r.Sitespeed.CoachScore, 0);
  SitespeedMetrics n = SitespeedNotMeasured();
  EXPECT_EQ(n.SpeedIndex, "N/A");
  EXPECT_EQ(n.CoachScore, -1);
}

TEST(AuditResultRecord, AccessorsReadTheirOwnCategory) {
  AuditResult r;
  r.Lighthouse.Performance = 0.51;
  r.Lighthouse.SEO = 0.62;
  r.Lighthouse.Accessibility = 0.73;
  r.Lighthouse.BestPractices = NoValue{};
  EXPECT_EQ(r.PerfNum(), 51);
  EXPECT_EQ(report::FormatScore(r.Lighthouse.SEO), "62");
  EXPECT_EQ(r.AccNum(), 73);
  EXPECT_EQ(report::FormatScore(r.Lighthouse.BestPractices), "N/A");
}

TEST(AuditResultRecord, DevicesAreFoundByNameAndNameTheirReportFilesOnlyWhenThereAreSeveral) {
  AuditResult r;
  r.SafeName = "example_com_a";
  r.Lighthouse.Device = config::Device::Desktop;
  EXPECT_EQ(r.LighthouseRuns().size(), 1u);
  EXPECT_EQ(r.LighthouseOn(config::Device::Desktop), &r.Lighthouse);
  EXPECT_EQ(r.LighthouseOn(config::Device::Mobile), nullptr);
  EXPECT_EQ(ReportStem(r, r.Lighthouse), "example_com_a");

  r.OtherDevices.emplace_back().Device = config::Device::Mobile;
  auto runs = r.LighthouseRuns();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], &r.Lighthouse);
  EXPECT_EQ(r.LighthouseOn(config::Device::Mobile), &r.OtherDevices[0]);
  EXPECT_EQ(ReportStem(r, *runs[0]), "example_com_a.desktop");
  EXPECT_EQ(ReportStem(r, *runs[1]), "example_com_a.mobile");
}

}  // namespace
}  // namespace kwa::audit
