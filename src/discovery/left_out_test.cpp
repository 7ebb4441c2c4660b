#include "discovery/left_out.h"

#include <gtest/gtest.h>

#include <limits>

namespace kwa::discovery {
namespace {

TEST(LeftOut, CountsAndTextPerReason) {
  LeftOut none;
  EXPECT_EQ(none.Total(), 0);
  EXPECT_EQ(none.Text(), "");
  LeftOut some;
  some.Add(LeftOutReason::kRobots);
  some.Add(LeftOutReason::kExcluded);
  some.Add(LeftOutReason::kExcluded);
  EXPECT_EQ(some.Total(), 3);
  EXPECT_EQ(some.Count(LeftOutReason::kNotIncluded), 0);
  EXPECT_EQ(some.Text(), "2 excluded by --exclude, 1 disallowed by robots.txt");
}

TEST(LeftOut, HugeCountsStayAtTheLargestCountInsteadOfWrapping) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  LeftOut l;
  l.AddMany(LeftOutReason::kExcluded, kMax);
  l.AddMany(LeftOutReason::kExcluded, kMax);
  l.AddMany(LeftOutReason::kRobots, kMax - 1);
  l.AddMany(LeftOutReason::kRobots, -5);
  EXPECT_EQ(l.Count(LeftOutReason::kExcluded), kMax);
  EXPECT_EQ(l.Count(LeftOutReason::kRobots), kMax - 1);
  EXPECT_EQ(l.Total(), kMax);
  l.Add(LeftOutReason::kRobots);
  l.Add(LeftOutReason::kRobots);
  EXPECT_EQ(l.Count(LeftOutReason::kRobots), kMax);
}

}  // namespace
}  // namespace kwa::discovery
