#include "pipeline/rollup.h"

#include <gtest/gtest.h>

namespace kwa::pipeline {
namespace {

/// Category scores as Lighthouse reports them go through the whole-number accessor first, so
/// truncation happens before averaging; a page without a score (-1) does not count.
TEST(AverageScore, TruncatesEachPageThenRoundsTheMeanHalfUp) {
  struct Case {
    std::vector<audit::Score> scores;
    int64_t average;
  } cases[] = {
      {{0.5, 0.6}, 55},
      {{0.5, 0.6, 0.6}, 57},  // 170 + 1, divided by 3
      {{0.51, 0.52}, 52},     // 103 + 1, divided by 2: a half goes up
      {{0.905, 0.87}, 89},    // 90 and 87 after truncation
      {{0.29}, 28},           // 100 x 0.29 is just below 29
      {{0.0}, 0},             // a score of 0 is a score
      {{audit::NotAvailable(), 0.8, audit::NoValue{}}, 80},
      {{audit::NotAvailable(), audit::NoValue{}}, -1},
      {{}, -1},
  };
  for (const auto& c : cases) {
    std::vector<int64_t> whole;
    for (const auto& s : c.scores) whole.push_back(audit::ScoreForAverages(s));
    EXPECT_EQ(AverageScore(whole), c.average) << ::testing::PrintToString(whole);
  }
}

/// Whole percentages run from 0 to 100; a larger value is no score, and two of 5e18 would
/// overflow the sum.
TEST(AverageScore, ValuesAbove100AreNoScores) {
  EXPECT_EQ(AverageScore({5'000'000'000'000'000'000, 5'000'000'000'000'000'000}), -1);
  EXPECT_EQ(AverageScore({100, 101, 50, INT64_MAX}), 75);
}

TEST(AveragePages, APageThatEndedAtTheLoginPageDoesNotCount) {
  std::vector<audit::AuditResult> pages(2);
  pages[0].Lighthouse.Performance = pages[0].Lighthouse.SEO = 0.5;
  pages[1].Lighthouse.Performance = pages[1].Lighthouse.SEO = 1.0;  // the login form's scores
  pages[1].RedirectedToLogin = true;
  report::Averages avg = AveragePages(pages);
  EXPECT_EQ(avg.Performance, 50);
  EXPECT_EQ(avg.SEO, 50);
  pages[0].RedirectedToLogin = true;
  EXPECT_EQ(AveragePages(pages).Performance, -1) << "no page measured: no average";
}

}  // namespace
}  // namespace kwa::pipeline
