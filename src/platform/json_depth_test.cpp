#include "platform/json_depth.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace kwa::platform {
namespace {

std::string Nested(size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonDepth, CountsListsAndObjectsOutsideStrings) {
  struct Case {
    std::string text;
    size_t limit;
    bool deeper;
  };
  const Case cases[] = {
      {"", 0, false},
      {"1", 0, false},
      {"[]", 0, true},
      {"[]", 1, false},
      {"[[]]", 1, true},
      {"[[],[]]", 2, false},
      {"{\"a\":{\"b\":[1]}}", 3, false},
      {"{\"a\":{\"b\":[1]}}", 2, true},
      // Brackets inside strings, escaped quotes included, are text.
      {"[\"[[[[\"]", 1, false},
      {"[\"\\\"[[[[\"]", 1, false},
      {"[\"\\\\\",[[]]]", 2, true},
      // Unbalanced closers never go below the top level.
      {"]]]][[", 2, false},
      {"]]]][[[", 2, true},
      {Nested(kMaxJsonDepth), kMaxJsonDepth, false},
      {Nested(kMaxJsonDepth + 1), kMaxJsonDepth, true},
      {Nested(200000), kMaxJsonDepth, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonNestsDeeperThan(c.text, c.limit), c.deeper)
        << c.text.substr(0, 40) << " limit " << c.limit;
  }
}

TEST(JsonDepth, AgreesWithTheParserOnValidJson) {
  // The depth the scanner sees is the one the parser builds: a value exactly at the bound is
  // accepted and can be written back.
  const std::string atBound = Nested(kMaxJsonDepth, '[', ']');
  EXPECT_FALSE(JsonNestsDeeperThan(atBound));
  auto parsed = nlohmann::json::parse(atBound);
  EXPECT_EQ(parsed.dump(), atBound);
  EXPECT_EQ(JsonTooDeepMessage(), "nested deeper than 512 levels");
}

}  // namespace
}  // namespace kwa::platform
