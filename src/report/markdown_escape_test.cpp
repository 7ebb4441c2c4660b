#include "report/markdown_escape.h"

#include <gtest/gtest.h>

namespace kwa::report::md {
namespace {

TEST(MarkdownEscape, TextKeepsTableRowsAndListItemsWhole) {
  struct Case {
    const char* in;
    Place place;
    const char* want;
  } cases[] = {
      {"plain text", Place::Cell, "plain text"},
      {"a|b", Place::Cell, "a\\|b"},
      {"a|b", Place::Line, "a|b"},
      {"use `x`", Place::Line, "use \\`x\\`"},
      {"a\\|b", Place::Cell, "a\\\\\\|b"},  // a backslash cannot swallow the pipe's escape
      {"<script>", Place::Line, "\\<script>"},
      {"one\ntwo\r\nthree\rfour", Place::Cell, "one two three four"},
      {"", Place::Cell, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.in, c.place), c.want) << c.in;
}

TEST(MarkdownEscape, CodeSpansOutlastTheBackticksInside) {
  struct Case {
    const char* in;
    Place place;
    const char* want;
  } cases[] = {
      {"https://h/p", Place::Cell, "`https://h/p`"},
      {"https://h/a`b", Place::Line, "``https://h/a`b``"},
      {"https://h/a``b`", Place::Line, "``` https://h/a``b` ```"},
      {"`start", Place::Line, "`` `start ``"},
      {"https://h/?q=a|b", Place::Cell, "`https://h/?q=a\\|b`"},
      {"https://h/?q=a|b", Place::Line, "`https://h/?q=a|b`"},
      {"a\nb", Place::Cell, "`a b`"},
  };
  for (const auto& c : cases) EXPECT_EQ(Code(c.in, c.place), c.want) << c.in;
}

}  // namespace
}  // namespace kwa::report::md
