#include "discovery/csv.h"

#include <gtest/gtest.h>

namespace kwa::discovery {
namespace {

using Records = std::vector<CSVRecord>;

TEST(ReadCSV, LenientQuotingAndLineRules) {
  struct Case {
    const char* name;
    std::string in;
    Records want;
  };
  const Case cases[] = {
      {"plain, CRLF, blank lines", "a,b\r\n\r\n1,2\n\n", {{"a", "b"}, {"1", "2"}}},
      {"quoted with comma, escaped quote", "\"x,y\",\"say \"\"hi\"\"\"\n", {{"x,y", "say \"hi\""}}},
      {"quote inside an unquoted field is text", "ab\"c,d\n", {{"ab\"c", "d"}}},
      {"lone quote inside a quoted field is text", "\"a\"b\",c\n", {{"a\"b", "c"}}},
      {"quoted field over two lines", "\"one\r\ntwo\",x\n", {{"one\ntwo", "x"}}},
      {"leading spaces stay", " \"q\", b\n", {{" \"q\"", " b"}}},
      {"unterminated quote at the end", "\"open,x\n", {{"open,x\n"}}},
      {"empty fields and no final line break", ",,\n,,", {{"", "", ""}, {"", "", ""}}},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "Address\nx\n",
       {{"Address"}, {"x"}}},
      {"no input", "", {}},
  };
  for (const Case& c : cases) {
    auto got = ReadCSV(c.in);
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().Message;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(ReadCSV, RaggedRowsFail) {
  auto got = ReadCSV("a,b,c\n1,2,3\n\n4,5\n");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message, "record on line 4: wrong number of fields");
  EXPECT_FALSE(ReadCSV("a\n1,2\n").has_value());
}

}  // namespace
}  // namespace kwa::discovery
