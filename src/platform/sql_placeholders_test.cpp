#include "platform/sql_placeholders.h"

#include <gtest/gtest.h>

namespace kwa::platform {
namespace {

TEST(SqlPlaceholders, NumbersOnlyTheParameters) {
  const struct {
    std::string In, Out;
    size_t Count;
  } cases[] = {
      {"SELECT 1", "SELECT 1", 0},
      {"INSERT INTO t VALUES (?, ?, ?)", "INSERT INTO t VALUES ($1, $2, $3)", 3},
      {"SELECT ?", "SELECT $1", 1},
      {"?", "$1", 1},
      {"SELECT ?,?", "SELECT $1,$2", 2},
      {"SELECT 'a?b', ?", "SELECT 'a?b', $1", 1},
      {"SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1", 1},
      {"SELECT E'it\\'s ?', ?", "SELECT E'it\\'s ?', $1", 1},
      {"SELECT e'\\\\', ?", "SELECT e'\\\\', $1", 1},
      // Outside an E'' string a backslash is a plain character: the string ends at its quote.
      {"SELECT '\\', ?", "SELECT '\\', $1", 1},
      {"SELECT \"odd?name\" FROM t WHERE a = ?", "SELECT \"odd?name\" FROM t WHERE a = $1", 1},
      {"SELECT ? -- why?\n, ?", "SELECT $1 -- why?\n, $2", 2},
      {"SELECT ? -- why?", "SELECT $1 -- why?", 1},
      {"SELECT /* a? /* b? */ c? */ ?", "SELECT /* a? /* b? */ c? */ $1", 1},
      {"SELECT $$ a ? $$, ?", "SELECT $$ a ? $$, $1", 1},
      {"SELECT $fn$ it's ? $fn$, ?", "SELECT $fn$ it's ? $fn$, $1", 1},
      {"SELECT a-?", "SELECT a-$1", 1},
      {"SELECT 5/?", "SELECT 5/$1", 1},
      // Unclosed quotes run to the end: the server reports them, nothing is numbered inside.
      {"SELECT 'open ?", "SELECT 'open ?", 0},
      {"SELECT \"open ?", "SELECT \"open ?", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    const auto got = NumberPlaceholders(c.In);
    EXPECT_EQ(got.Text, c.Out) << c.In;
    EXPECT_EQ(got.Count, c.Count) << c.In;
  }
}

TEST(SqlPlaceholders, NumbersPastNine) {
  std::string in = "VALUES (?";
  std::string want = "VALUES ($1";
  for (int i = 2; i <= 12; ++i) {
    in += ",?";
    want += ",$" + std::to_string(i);
  }
  const auto got = NumberPlaceholders(in + ")");
  EXPECT_EQ(got.Text, want + ")");
  EXPECT_EQ(got.Count, 12u);
}

}  // namespace
}  // namespace kwa::platform
