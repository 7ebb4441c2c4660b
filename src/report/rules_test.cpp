#include "report/rules.h"

#include <gtest/gtest.h>

namespace kwa::report {
namespace {

using audit::NoValue;
using audit::Score;

TEST(ScoreRules, IntegerBandsAtEveryEdge) {
  struct Case {
    int64_t v;
    const char* dot;
    const char* cls;
  } cases[] = {
      {101, "🟢", "green"}, {90, "🟢", "green"}, {89, "🟠", "orange"}, {50, "🟠", "orange"},
      {49, "🔴", "red"},       {0, "🔴", "red"},       {-1, "❓", "na"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScoreDot(c.v), c.dot) << c.v;
    EXPECT_EQ(PdfClass(c.v), c.cls) << c.v;
    EXPECT_EQ(IntScoreText(c.v), c.v < 0 ? "N/A" : std::to_string(c.v));
  }
}

TEST(ScoreRules, FractionBandsUseTheUnroundedProduct) {
  struct Case {
    double f;
    const char* dot;
    const char* cls;
  } cases[] = {
      {0.9, "🟢", "green"}, {0.895, "🟠", "orange"}, {0.5, "🟠", "orange"},
      {0.49, "🔴", "red"},     {0.0, "🔴", "red"},         {-0.2, "🔴", "red"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScoreDot(Score(c.f)), c.dot) << c.f;
    EXPECT_EQ(HtmlClass(Score(c.f)), c.cls) << c.f;
  }
}

TEST(ScoreRules, MissingValuesAreUnknown) {
  for (const Score& s : {Score(NoValue{}), Score(std::string("N/A")), Score(std::string("0.9"))}) {
    EXPECT_EQ(ScoreDot(s), "❓");
    EXPECT_EQ(HtmlClass(s), "na");
  }
}

TEST(ScoreRules, IndexClass) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Indexable", "indexable"},
      {"Non-Indexable", "non-indexable"},
      {"Blocked: NON-INDEXABLE (canonicalised)", "non-indexable"},
      {"TRUE", "indexable"},
      {"yes", "indexable"},
      {"No", "non-indexable"},
      {"false", "non-indexable"},
      {"N/A", ""},
      {"", ""},
      {"nope", ""},
      {"\xC4\xB0NDEXABLE", "indexable"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatIndexClass(c.in), c.out) << c.in;
}

TEST(ScoreRules, ACoachScoreNeverMeasuredShowsAsMissing) {
  EXPECT_EQ(ShownCoachScore(audit::SitespeedMetrics{}), -1);      // skipped
  EXPECT_EQ(ShownCoachScore(audit::SitespeedNotMeasured()), -1);  // ran, no result
  EXPECT_EQ(ShownCoachScore({"120 ms", "900 ms", "N/A", 0}), 0);  // measured 0
  EXPECT_EQ(ShownCoachScore({"120 ms", "900 ms", "N/A", 87}), 87);
}

}  // namespace
}  // namespace kwa::report
