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

}  // namespace
}  // namespace kwa::console
