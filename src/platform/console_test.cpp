#include "platform/console.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kwa::console {
namespace {

TEST(Console, TagsArePaddedToSevenCharacters) {
  Capture cap;
  Ok("a");
  Err("b");
  Warn("c");
  Info("d");
  Debug("e");
  EXPECT_EQ(cap.Text(), "[OK]   a\n[ERR]  b\n[WARN] c\n[INFO] d\n[DEBUG] e\n");
}

TEST(Console, LinesFromManyThreadsStayWhole) {
  Capture cap;
  std::vector<std::thread> threads;
  const std::string line(200, 'x');
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) Line(line);
    });
  }
  for (auto& t : threads) t.join();
  std::string text = cap.Text();
  EXPECT_EQ(text.size(), 800 * (line.size() + 1));
  for (size_t pos = 0; pos < text.size(); pos += line.size() + 1) {
    ASSERT_EQ(text.compare(pos, line.size() + 1, line + "\n"), 0) << "torn at " << pos;
  }
}

TEST(Console, ColourOnlyOnATerminalWithoutNoColor) {
  EXPECT_TRUE(ColorWanted(true, nullptr));
  EXPECT_FALSE(ColorWanted(false, nullptr));
  for (const char* value : {"1", "0", "false", ""}) {
    EXPECT_FALSE(ColorWanted(true, value)) << "NO_COLOR=\"" << value << "\"";
  }
}

TEST(Console, StripSgrTakesOutColourAndBoldOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"\033[1;36m╔══╗\033[0m", "╔══╗"},
      {"  [1/3] \033[1mhttp://a.test/p1\033[0m\n", "  [1/3] http://a.test/p1\n"},
      {"\033[mx\033[38;2;10;20;30my\033[38:5:1mz", "xyz"},
      {"\033[1;31m[ERR]\033[0m Failed", "[ERR] Failed"},
      // Not colour: cursor and erase sequences, a bare escape, cut-off and broken sequences.
      {"\033[2J\033[H", "\033[2J\033[H"},
      {"a\033b", "a\033b"},
      {"end\033[1", "end\033[1"},
      {"end\033[", "end\033["},
      {"\033[1;x m", "\033[1;x m"},
      {"\033\033[1mx", "\033x"},
  };
  for (const auto& c : cases) EXPECT_EQ(StripSgr(c.in), c.out) << c.in;
}

TEST(Console, CaptureKeepsTheTextAsGiven) {
  Capture cap;
  Line("\033[1mbold\033[0m");
  Ok("\033[32mgreen\033[0m");
  EXPECT_EQ(cap.Text(), "\033[1mbold\033[0m\n[OK]   \033[32mgreen\033[0m\n");
}

}  // namespace
}  // namespace kwa::console
