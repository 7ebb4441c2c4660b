#include "pipeline/progress.h"

#include <gtest/gtest.h>

#include "platform/console.h"

namespace kwa::pipeline {
namespace {

using namespace std::chrono_literals;

TEST(ShortDuration, Shapes) {
  struct Case {
    std::chrono::seconds d;
    const char* text;
  };
  for (const Case& c : {Case{0s, "0s"}, Case{59s, "59s"}, Case{60s, "1m 00s"}, Case{125s, "2m 05s"},
                        Case{3599s, "59m 59s"}, Case{3600s, "1h 00m"},
                        Case{26h + 7min + 59s, "26h 07m"}, Case{-5s, "0s"}}) {
    EXPECT_EQ(ShortDuration(c.d), c.text) << c.d.count();
  }
}

TEST(Progress, EstimatesTheTimeLeftFromTheMeanPageTime) {
  const auto start = Progress::Clock::time_point{} + 1000s;
  // 10 pages in the list, 2 finished before (a resumed run): 8 to audit now.
  Progress p(10, 8, start);
  EXPECT_EQ(console::StripSgr(p.Line(2, "https://example.org/c", start + 3s)),
            "  [3/10] https://example.org/c · 3s elapsed, estimating time left");
  p.PageDone(start + 40s);
  p.PageDone(start + 80s);  // 40 s a page; 6 pages left (this one included)
  EXPECT_EQ(console::StripSgr(p.Line(4, "https://example.org/e", start + 81s)),
            "  [5/10] https://example.org/e · 1m 21s elapsed, about 4m 00s left");
  for (int i = 0; i < 5; ++i) p.PageDone(start + 80s + 40s * (i + 1));
  // The last page: one page's mean left, however long the page under way has taken.
  EXPECT_EQ(console::StripSgr(p.Line(9, "https://example.org/j", start + 281s)),
            "  [10/10] https://example.org/j · 4m 41s elapsed, about 40s left");
}

TEST(Progress, TheAddressIsBoldAndTheTimesDim) {
  const auto start = Progress::Clock::time_point{};
  Progress p(1, 1, start);
  EXPECT_EQ(p.Line(0, "https://x/", start),
            "  [1/1] \033[1mhttps://x/\033[0m \033[2m· 0s elapsed, estimating time left\033[0m");
}

}  // namespace
}  // namespace kwa::pipeline
