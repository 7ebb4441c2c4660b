#include "platform/base64.h"

#include <gtest/gtest.h>

namespace kwa::platform {
namespace {

TEST(Base64, StandardVectorsBothWays) {
  struct Case {
    std::string bytes;
    const char* text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {"\xff\xfe", "//4="},
               {std::string("%PDF\0\x80", 6), "JVBERgCA"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text) << c.text;
    EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
  }
}

TEST(Base64, TextThatIsNotPaddedBase64DecodesToNothing) {
  for (const char* text : {"Zm9", "Zm9v\n", "Zg==Zm9v", "Z===", "Zg=v", "Zm 9", "Zm9-"}) {
    EXPECT_EQ(Base64Decode(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace kwa::platform
