#include "platform/deflate.h"

#include <gtest/gtest.h>

#include <random>

namespace kwa::platform {
namespace {

/// A text of `size` bytes of JSON-like lines with some variety, so it compresses as a run's
/// results do rather than as one repeated byte.
std::string SampleText(size_t size) {
  std::mt19937 rng(7);
  std::string text;
  while (text.size() < size) {
    text += "{\"url\":\"https://example.test/page/" + std::to_string(rng() % 5000) +
            "\",\"score\":" + std::to_string(rng() % 100) + "}\n";
  }
  text.resize(size);
  return text;
}

TEST(Deflate, RoundTripsEveryText) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i * 31 % 256);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"one byte", "x"},
      {"small", "{\"site\":\"example.test\",\"pages\":3}"},
      {"bytes with NUL and 0xFF", std::string("a\0b\xff\xfe", 5) + binary},
      {"multi-megabyte", SampleText(5 << 20)},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const std::string packed = Deflate(text);
    ASSERT_FALSE(packed.empty());  // even an empty text has a stream's header and check sum
    if (text.size() > 1000) {
      EXPECT_LT(packed.size(), text.size() / 3);
    }
    const auto back = Inflate(packed);
    ASSERT_TRUE(back) << back.error().Message;
    EXPECT_EQ(back->size(), text.size());
    EXPECT_TRUE(*back == text);
  }
}

TEST(Deflate, RefusesBytesThatAreNotAWholeStream) {
  const std::string packed = Deflate(SampleText(100000));
  std::string flipped = packed;
  flipped[flipped.size() / 2] ^= 0x55;
  std::string badCheck = packed;
  badCheck.back() ^= 0x01;  // the Adler-32 check sum at the end
  const struct {
    std::string Name, Bytes, Says;
  } cases[] = {
      {"empty", "", "cut short"},
      {"truncated", packed.substr(0, packed.size() / 2), "cut short"},
      {"missing its check sum", packed.substr(0, packed.size() - 2), "cut short"},
      {"not zlib at all", "plain text, never compressed", "corrupt"},
      {"a byte changed inside", flipped, "corrupt"},
      {"a wrong check sum", badCheck, "corrupt"},
      {"bytes after its end", packed + "tail", "after its end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto got = Inflate(c.Bytes);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().Message.find(c.Says), std::string::npos) << got.error().Message;
  }
}

TEST(Deflate, StopsAtTheLimit) {
  const std::string text = SampleText(1 << 20);
  const std::string packed = Deflate(text);
  // Exactly at the limit: the whole text.
  const auto exact = Inflate(packed, text.size());
  ASSERT_TRUE(exact) << exact.error().Message;
  EXPECT_EQ(exact->size(), text.size());
  // One byte under, or far under: refused, naming the limit.
  for (const size_t limit : {text.size() - 1, size_t{1000}, size_t{0}}) {
    const auto got = Inflate(packed, limit);
    ASSERT_FALSE(got) << limit;
    EXPECT_NE(got.error().Message.find("limit of " + std::to_string(limit) + " bytes"),
              std::string::npos)
        << got.error().Message;
  }
  // A stream that expands a thousandfold is stopped at the limit, not inflated whole.
  const auto bomb = Inflate(Deflate(std::string(64 << 20, 'a')), 1 << 20);
  ASSERT_FALSE(bomb);
  EXPECT_NE(bomb.error().Message.find("limit"), std::string::npos);
  // An empty text fits any limit.
  EXPECT_TRUE(Inflate(Deflate(""), 0));
}

}  // namespace
}  // namespace kwa::platform
