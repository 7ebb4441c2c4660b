#include "platform/deflate.h"

#include <gtest/gtest.h>

namespace kwa::platform {
namespace {

TEST(Deflate, TextsComeBackAsTheyWent) {
  std::string large;
  for (int i = 0; i < 20000; ++i) large += "{\"page\": " + std::to_string(i) + "},\n";
  for (const std::string& text : {std::string(), std::string("x"), std::string("a\0b", 3), large}) {
    const std::string packed = Deflate(text);
    auto back = Inflate(packed);
    ASSERT_TRUE(back) << back.error().Message;
    EXPECT_EQ(*back, text);
  }
  EXPECT_LT(Deflate(large).size(), large.size() / 4);
}

TEST(Deflate, BrokenCutOrOversizedStreamsAreRefused) {
  const std::string text(100000, 'a');
  const std::string packed = Deflate(text);
  EXPECT_FALSE(Inflate("not compressed"));
  EXPECT_FALSE(Inflate(""));
  EXPECT_FALSE(Inflate(packed.substr(0, packed.size() / 2)));
  EXPECT_FALSE(Inflate(packed + "x"));
  auto limited = Inflate(packed, 1000);
  ASSERT_FALSE(limited);
  EXPECT_NE(limited.error().Message.find("exceeds 1000 bytes"), std::string::npos);
  EXPECT_TRUE(Inflate(packed, text.size()));
}

}  // namespace
}  // namespace kwa::platform
