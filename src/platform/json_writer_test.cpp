#include "platform/json_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace kwa::platform {
namespace {

using nlohmann::json;

TEST(JsonWriter, NestedDocumentReadsBackWithEveryKindOfValue) {
  JsonWriter w;
  w.BeginObject()
      .Key("n")
      .Int(-42)
      .Key("d")
      .Double(0.1)
      .Key("big")
      .Double(1e300)
      .Key("nan")
      .Double(std::numeric_limits<double>::quiet_NaN())
      .Key("t")
      .Bool(true)
      .Key("z")
      .Null()
      .Key("empty")
      .BeginArray()
      .EndArray()
      .Key("emptyObj")
      .BeginObject()
      .EndObject()
      .Key("list")
      .BeginArray()
      .Int(1)
      .BeginObject()
      .Key("a")
      .String("x")
      .EndObject()
      .Raw(R"({"pre":[1,2]})")
      .EndArray()
      .EndObject();
  const json doc = json::parse(w.Text());
  EXPECT_EQ(doc["n"], -42);
  EXPECT_EQ(doc["d"].get<double>(), 0.1);  // shortest text still reads back exactly
  EXPECT_EQ(doc["big"].get<double>(), 1e300);
  EXPECT_TRUE(doc["nan"].is_null());
  EXPECT_EQ(doc["t"], true);
  EXPECT_TRUE(doc["z"].is_null());
  EXPECT_EQ(doc["empty"], json::array());
  EXPECT_EQ(doc["emptyObj"], json::object());
  EXPECT_EQ(doc["list"], json::parse(R"([1,{"a":"x"},{"pre":[1,2]}])"));
  // Pretty printed: one member per line, two spaces a level.
  EXPECT_NE(w.Text().find("\n  \"n\": -42,\n"), std::string::npos) << w.Text();
  EXPECT_NE(w.Text().find("\"empty\": [],"), std::string::npos) << w.Text();
}

TEST(JsonWriter, CompactWhenIndentIsZero) {
  JsonWriter w(0);
  w.BeginObject().Key("a").BeginArray().Int(1).Int(2).EndArray().Key("b").Null().EndObject();
  EXPECT_EQ(w.Text(), R"({"a":[1,2],"b":null})");
}

TEST(JsonWriter, ContainersBelowThePrettyDepthStandOnOneLine) {
  JsonWriter w(2, 2);
  w.BeginObject().Key("rows").BeginArray();
  for (int i = 0; i < 2; ++i) {
    w.BeginObject().Key("id").Int(i).Key("tags").BeginArray().String("a").EndArray().EndObject();
  }
  w.EndArray().EndObject();
  EXPECT_EQ(w.Text(),
            "{\n"
            "  \"rows\": [\n"
            "    {\"id\":0,\"tags\":[\"a\"]},\n"
            "    {\"id\":1,\"tags\":[\"a\"]}\n"
            "  ]\n"
            "}");
}

TEST(JsonWriter, StringsAreEscapedAndInvalidUtf8Replaced) {
  const std::string kReplacement = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;  // the decoded string
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"quote \" back \\ slash", "quote \" back \\ slash"},
      {std::string("ctl \x01\t\n\r\b\f\x1f end", 15),
       std::string("ctl \x01\t\n\r\b\f\x1f end", 15)},
      {std::string("nul\0in", 6), std::string("nul\0in", 6)},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"lone \xFF byte", "lone " + kReplacement + " byte"},
      {"cut \xE2\x82", "cut " + kReplacement + kReplacement},
      {"overlong \xC0\xAF", "overlong " + kReplacement + kReplacement},
      {"overlong3 \xE0\x80\xAF", "overlong3 " + kReplacement + kReplacement + kReplacement},
      {"surrogate \xED\xA0\x80", "surrogate " + kReplacement + kReplacement + kReplacement},
      {"too high \xF4\x90\x80\x80",
       "too high " + kReplacement + kReplacement + kReplacement + kReplacement},
      {"\x80", kReplacement},
  };
  for (const auto& c : cases) {
    std::string text;
    AppendJsonString(text, c.in);
    json parsed;
    ASSERT_NO_THROW(parsed = json::parse(text)) << text;  // strict parser: valid JSON and UTF-8
    EXPECT_EQ(parsed.get<std::string>(), c.out) << text;
  }
}

}  // namespace
}  // namespace kwa::platform
