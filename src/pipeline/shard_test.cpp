#include "pipeline/shard.h"

#include <gtest/gtest.h>

namespace kwa::pipeline {
namespace {

TEST(ParseShard, TakesKOfNAndRefusesEverythingElse) {
  struct Case {
    const char* text;
    int64_t k, n;
  };
  for (const Case& c :
       {Case{"1/1", 1, 1}, Case{"1/3", 1, 3}, Case{"3/3", 3, 3}, Case{"07/12", 7, 12}}) {
    auto s = ParseShard(c.text);
    ASSERT_TRUE(s.has_value()) << c.text;
    EXPECT_EQ(s->Index, c.k) << c.text;
    EXPECT_EQ(s->Count, c.n) << c.text;
  }
  for (const char* bad : {"", "3", "/3", "1/", "0/3", "4/3", "1/0", "-1/3", "+1/3", "1/3x", " 1/3",
                          "1//3", "a/b", "1/3/4", "1.0/3", "99999999999/99999999999"}) {
    auto s = ParseShard(bad);
    ASSERT_FALSE(s.has_value()) << bad;
    EXPECT_NE(s.error().Message.find("--shard"), std::string::npos) << s.error().Message;
  }
}

TEST(SliceOf, KnownSplits) {
  struct Case {
    size_t pages;
    int64_t n;
    std::vector<std::pair<size_t, size_t>> slices;
  };
  for (const Case& c : {
           Case{10, 3, {{0, 3}, {3, 6}, {6, 10}}},
           Case{9, 3, {{0, 3}, {3, 6}, {6, 9}}},
           Case{2, 3, {{0, 0}, {0, 1}, {1, 2}}},  // more shards than pages: some audit nothing
           Case{0, 2, {{0, 0}, {0, 0}}},
           Case{7, 1, {{0, 7}}},
       }) {
    for (int64_t k = 1; k <= c.n; ++k) {
      Slice s = SliceOf(c.pages, {k, c.n});
      EXPECT_EQ(std::make_pair(s.Begin, s.End), c.slices[static_cast<size_t>(k - 1)])
          << c.pages << " pages, shard " << k << "/" << c.n;
    }
  }
}

TEST(ShardLine, NamesTheRangeOrSaysTheShardHasNoPages) {
  EXPECT_EQ(ShardLine({2, 3}, SliceOf(9, {2, 3}), 9), "Shard 2/3: pages 4 to 6 of 9");
  EXPECT_EQ(ShardLine({1, 3}, SliceOf(2, {1, 3}), 2),
            "Shard 1/3: no pages (the list has 2, fewer than the 3 shards)");
}

TEST(SliceOf, EveryPageInExactlyOneShardAndSizesWithinOne) {
  for (size_t pages : {0u, 1u, 5u, 99u, 100u, 101u, 2000u, 10007u}) {
    for (int64_t n : {1, 2, 3, 7, 16, 100}) {
      size_t next = 0, smallest = SIZE_MAX, largest = 0;
      for (int64_t k = 1; k <= n; ++k) {
        Slice s = SliceOf(pages, {k, n});
        ASSERT_EQ(s.Begin, next) << pages << " " << k << "/" << n;  // contiguous, no overlap
        ASSERT_LE(s.Begin, s.End);
        next = s.End;
        smallest = std::min(smallest, s.End - s.Begin);
        largest = std::max(largest, s.End - s.Begin);
      }
      EXPECT_EQ(next, pages) << "every page in some shard: " << pages << "/" << n;
      EXPECT_LE(largest - smallest, 1u) << pages << " pages in " << n << " shards";
    }
  }
}

}  // namespace
}  // namespace kwa::pipeline
