#include "platform/settings_json.h"

#include <gtest/gtest.h>

#include <string>

namespace kwa::platform {
namespace {

TEST(ParseSettingsJson, RefusesWithTheFileNamedAndTheParsersWordsWithoutItsTag) {
  struct Case {
    std::string Text;
    std::string Message;
  } cases[] = {
      {" \n\t", "f.json: is empty"},
      {std::string(600, '['), "f.json: not read: nested deeper than 512 levels"},
      {"[1,",
       "f.json: not valid JSON: parse error at line 1, column 4: syntax error while "
       "parsing value - unexpected end of input; expected '[', '{', or a literal"},
  };
  for (const Case& c : cases) {
    auto parsed = ParseSettingsJson(c.Text, "f.json: ");
    ASSERT_FALSE(parsed.has_value()) << c.Text.substr(0, 10);
    EXPECT_EQ(parsed.error().Message, c.Message);
  }
  auto fine = ParseSettingsJson(R"([{"a": 1}])", "f.json: ");
  ASSERT_TRUE(fine.has_value());
  EXPECT_EQ((*fine)[0]["a"], 1);
}

TEST(ShownJsonValue, QuotesScalarsSafelyAndNamesContainersByKind) {
  EXPECT_EQ(ShownJsonValue(nlohmann::json::parse(R"({"a": [1]})")), "an object");
  EXPECT_EQ(ShownJsonValue(nlohmann::json("a\x01")), "\"a\\u0001\"");
  EXPECT_EQ(ShownJsonValue(nlohmann::json(std::string(100, 'x'))),
            "\"" + std::string(59, 'x') + "…");
  EXPECT_EQ(PrintableText("bad \xff byte"), "bad \xef\xbf\xbd byte");
}

}  // namespace
}  // namespace kwa::platform
