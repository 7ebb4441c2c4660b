#include "audit/json_fields.h"

#include <gtest/gtest.h>

namespace kwa::audit::json {
namespace {

TEST(JsonFields, MemberTextAndPathTolerateEveryOtherShape) {
  const Json doc = Json::parse(R"({"a": {"b": "text", "n": 3}, "list": [1], "null": null})");
  ASSERT_NE(Member(doc, "a"), nullptr);
  EXPECT_EQ(*Member(doc, "null"), Json(nullptr));  // present, even when null
  EXPECT_EQ(Member(doc, "missing"), nullptr);
  EXPECT_EQ(Member(doc["list"], "0"), nullptr);  // an array has no members
  EXPECT_EQ(Member(Json("a"), "a"), nullptr);

  EXPECT_EQ(Text(doc["a"], "b"), "text");
  EXPECT_EQ(Text(doc["a"], "n"), "");  // a number is not a text
  EXPECT_EQ(Text(doc["list"], "b"), "");

  ASSERT_NE(Path(doc, {"a", "n"}), nullptr);
  EXPECT_EQ(*Path(doc, {"a", "n"}), Json(3));
  EXPECT_EQ(Path(doc, {"a", "b", "c"}), nullptr);  // a step through a text
  EXPECT_EQ(Path(doc, {"a", "missing"}), nullptr);
  EXPECT_EQ(Path(doc, {}), &doc);
}

}  // namespace
}  // namespace kwa::audit::json
