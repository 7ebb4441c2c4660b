#include "findings/severity.h"

#include <gtest/gtest.h>

namespace kwa::findings {
namespace {

TEST(Severity, EachToolOnTheOneScale) {
  struct Case {
    Severity Got;
    Severity Want;
    const char* What;
  };
  auto lh = [](const char* category, double weight, double score) {
    audit::LighthouseFinding f;
    f.Category = category;
    f.Weight = weight;
    f.Score = score;
    return LighthouseSeverity(f);
  };
  const Case cases[] = {
      {AxeSeverity("critical"), Severity::Critical, "axe critical"},
      {AxeSeverity("Serious"), Severity::Serious, "axe serious, any case"},
      {AxeSeverity("moderate"), Severity::Moderate, "axe moderate"},
      {AxeSeverity(""), Severity::Minor, "axe without impact"},
      {lh("accessibility", 10, 0), Severity::Critical, "weight 10"},
      {lh("accessibility", 7, 0), Severity::Serious, "weight 7"},
      {lh("accessibility", 3, 0), Severity::Moderate, "weight 3"},
      {lh("seo", 1, 0), Severity::Minor, "weight 1"},
      {lh("best-practices", 0.5, 0), Severity::Minor, "weight below 1"},
      {lh("performance", 0, 0), Severity::Serious, "insight scored 0"},
      {lh("performance", 0, 0.5), Severity::Moderate, "insight scored 0.5"},
      {lh("performance", 25, 0.2), Severity::Serious, "a metric goes by score, not weight"},
      {lh("", 0, 0.49), Severity::Serious, "no category, no weight"},
      {Pa11ySeverity("error"), Severity::Serious, "pa11y error"},
      {Pa11ySeverity("warning"), Severity::Moderate, "pa11y warning"},
      {Pa11ySeverity("notice"), Severity::Minor, "pa11y notice"},
      {ZAPSeverity("High"), Severity::Critical, "ZAP High"},
      {ZAPSeverity("Medium"), Severity::Serious, "ZAP Medium"},
      {ZAPSeverity("Low"), Severity::Moderate, "ZAP Low"},
      {ZAPSeverity("Informational"), Severity::Minor, "ZAP Informational"},
      {CoachSeverity(0), Severity::Serious, "coach 0"},
      {CoachSeverity(49), Severity::Serious, "coach 49"},
      {CoachSeverity(50), Severity::Moderate, "coach 50"},
      {CoachSeverity(90), Severity::Minor, "coach 90"},
      {kBrokenLinkSeverity, Severity::Serious, "broken link"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Got, c.Want) << c.What;
}

TEST(Severity, WeightsAndAreas) {
  EXPECT_EQ(SeverityWeight(Severity::Critical), 8);
  EXPECT_EQ(SeverityWeight(Severity::Serious), 4);
  EXPECT_EQ(SeverityWeight(Severity::Moderate), 2);
  EXPECT_EQ(SeverityWeight(Severity::Minor), 1);
  EXPECT_EQ(LighthouseArea("seo"), Area::SEO);
  EXPECT_EQ(LighthouseArea("best-practices"), Area::BestPractices);
  EXPECT_EQ(LighthouseArea("performance"), Area::Performance);
  EXPECT_EQ(LighthouseArea(""), Area::BestPractices);
}

}  // namespace
}  // namespace kwa::findings
