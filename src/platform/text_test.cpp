#include "platform/text.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace kwa::platform {
namespace {

TEST(AsciiLower, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(AsciiLower("HTTPS://Example.COM/Path@[]"), "https://example.com/path@[]");
  // "ÄÖ" in UTF-8: its bytes, some of which fall in no ASCII range, stay as they are.
  EXPECT_EQ(AsciiLower("\xC3\x84\xC3\x96Z"), "\xC3\x84\xC3\x96z");
  EXPECT_EQ(AsciiLower(""), "");
  // Compared with ASCII words: the dotted capital I (U+0130) reads as "i", other letters
  // outside ASCII stay and never match.
  EXPECT_EQ(LowerForWords("NON-\xC4\xB0NDEXABLE"), "non-indexable");
  EXPECT_EQ(LowerForWords("\xC3\x84High\xC4"), "\xC3\x84high\xC4");
  EXPECT_TRUE(AsciiEqualFold("Set-Cookie", "set-COOKIE"));
  EXPECT_FALSE(AsciiEqualFold("\xC3\x84", "\xC3\xA4"));  // Ä and ä differ: not ASCII
  EXPECT_FALSE(AsciiEqualFold("ab", "abc"));
  EXPECT_EQ(AsciiLower('Q'), 'q');
  EXPECT_EQ(AsciiLower('\xC3'), '\xC3');
  EXPECT_EQ(AsciiUpper("a+ b-\xC3\xA4z"), "A+ B-\xC3\xA4Z");
}

TEST(Split, KeepsEmptyPartsAndTrimsOnlyWhenAsked) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(Split("a,,b", ','), (V{"a", "", "b"}));
  EXPECT_EQ(Split("", ','), (V{""}));
  EXPECT_EQ(Split("a,", ','), (V{"a", ""}));
  EXPECT_EQ(Trim(" \t x y \n"), "x y");
  EXPECT_EQ(Trim(" \t "), "");
  // Only the named blanks go: the form feed stays, as in a robots.txt value.
  EXPECT_EQ(Trim("\t a\f \t", " \t"), "a\f");
  EXPECT_EQ(Trim(" \t ", " \t"), "");
  EXPECT_EQ(SplitList(" Axe , ,pa11y,"), (std::vector<std::string>{"Axe", "pa11y"}));
  EXPECT_TRUE(SplitList(" , ").empty());
}

TEST(ParseWholeNumber, AcceptsOnlyAWholeNumberInRange) {
  constexpr int64_t lo = std::numeric_limits<int64_t>::min();
  constexpr int64_t hi = std::numeric_limits<int64_t>::max();
  struct Case {
    std::string_view text;
    int64_t min, max;
    std::optional<int64_t> want;
    std::string_view error;
  };
  for (const Case& c : {
           Case{"42", lo, hi, 42, ""},
           Case{"-3", lo, hi, -3, ""},
           Case{"", lo, hi, std::nullopt, "not a whole number"},
           Case{"4x", lo, hi, std::nullopt, "not a whole number"},
           Case{" 4", lo, hi, std::nullopt, "not a whole number"},
           Case{"+4", lo, hi, std::nullopt, "not a whole number"},
           Case{"99999999999999999999", lo, hi, std::nullopt, "not a whole number"},
           Case{"1", 1, 10, 1, ""},
           Case{"10", 1, 10, 10, ""},
           Case{"0", 1, 10, std::nullopt, "not a whole number from 1 to 10"},
           Case{"11", 1, 10, std::nullopt, "not a whole number from 1 to 10"},
           Case{"x", 1, 10, std::nullopt, "not a whole number from 1 to 10"},
       }) {
    auto got = ParseWholeNumber(c.text, c.min, c.max);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(got.error().Message, c.error) << c.text;
    }
  }
  // Another tool's text: the same reading without a range or a message.
  EXPECT_EQ(PlainWholeNumber("200"), 200);
  EXPECT_EQ(PlainWholeNumber("-3"), -3);
  for (std::string_view text : {"", "N/A", "12a", "1,234", "+5", "99999999999999999999"}) {
    EXPECT_EQ(PlainWholeNumber(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace kwa::platform
