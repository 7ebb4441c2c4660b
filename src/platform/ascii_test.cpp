#include "platform/ascii.h"

#include <gtest/gtest.h>

namespace kwa::platform {
namespace {

TEST(AsciiLower, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(AsciiLower("HTTPS://Example.COM/Path@[]"), "https://example.com/path@[]");
  // "ÄÖ" in UTF-8: its bytes, some of which fall in no ASCII range, stay as they are.
  EXPECT_EQ(AsciiLower("\xC3\x84\xC3\x96Z"), "\xC3\x84\xC3\x96z");
  EXPECT_EQ(AsciiLower(""), "");
}

}  // namespace
}  // namespace kwa::platform
