#include "report/display.h"

#include <gtest/gtest.h>

#include <string>

#include "discovery/page_facts.h"

namespace kwa::report {
namespace {

using audit::IndexFact;
using audit::WholeFact;

TEST(FactText, EveryStateHasItsOwnText) {
  EXPECT_EQ(FactText(WholeFact::Of(404)), "404");
  EXPECT_EQ(FactText(WholeFact::NotSupplied()), "N/A");
  EXPECT_EQ(FactText(WholeFact::NotRecorded()), "");
  EXPECT_EQ(FactText(IndexFact::Of(true)), "Indexable");
  EXPECT_EQ(FactText(IndexFact::Of(false)), "Non-Indexable");
  EXPECT_EQ(FactText(IndexFact::NotSupplied()), "N/A");
  EXPECT_EQ(FactText(IndexFact::NotRecorded()), "");
  // A text kept as it came wins over the value read from it.
  EXPECT_EQ(FactText(WholeFact{12, platform::Absence::NotSupplied, "0012"}), "0012");
}

TEST(FactText, AnyTextReadAsAFactIsShownAsItWas) {
  // The reports of a page list, an export or an older journal stay byte for byte the same.
  for (const char* text : {"200", "0", "-1", "N/A", "", "0012", "1,234", "+5", "abc", "n/a",
                           "Indexable", "Non-Indexable", "indexable", "yes", "caf\xe9"}) {
    EXPECT_EQ(FactText(discovery::WholeFactFromText(text)), text);
    EXPECT_EQ(FactText(discovery::IndexFactFromText(text)), text);
  }
}

TEST(ValueTexts, ScoresPassesAndMeasurements) {
  EXPECT_EQ(FormatScore(audit::Score(0.875)), "88") << "the display rule rounds half to even";
  EXPECT_EQ(audit::ScoreForAverages(audit::Score(0.875)), 87) << "the averages' rule truncates";
  EXPECT_EQ(FormatScore(audit::NotAvailable()), "N/A");
  EXPECT_EQ(FormatScore(audit::Score(audit::NoValue{})), "N/A");
  EXPECT_EQ(IntScoreText(-1), "N/A");
  EXPECT_EQ(IntScoreText(0), "0");
  EXPECT_EQ(YesNoText(true), "Yes");
  EXPECT_EQ(YesNoText(false), "No");
  EXPECT_EQ(YesNoText(std::nullopt), "N/A");
  EXPECT_EQ(MetricText({2400.0, "2.4\u00a0s"}), "2.4\u00a0s") << "Lighthouse's own wording";
  EXPECT_EQ(MetricText({2400.0, std::nullopt}), "N/A");
  EXPECT_EQ(MetricText({}), "N/A");
}

TEST(SpreadText, LowestAndHighestOverTheRuns) {
  const std::vector<audit::CategoryScores> runs = {{70, 1, std::nullopt, 5},
                                                   {75, 2, std::nullopt, 5}};
  EXPECT_EQ(SpreadText(runs, &audit::CategoryScores::Performance), " (70\u201375)");
  EXPECT_EQ(SpreadText(runs, &audit::CategoryScores::Accessibility), "");
  EXPECT_EQ(SpreadText({runs[0]}, &audit::CategoryScores::Performance), "");
}

}  // namespace
}  // namespace kwa::report
