#include "discovery/left_out.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kwa::discovery
