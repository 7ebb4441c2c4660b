#include "audit/session_browser.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kwa::audit {
namespace {

TEST(SessionBrowser, ThePortIsTheLoopbacksAndTheExtensionIsLoaded) {
  auto args = SessionBrowser::Arguments("/t/profile", "/t/ext", true);
  auto has = [&args](const std::string& a) {
    return std::find(args.begin(), args.end(), a) != args.end();
  };
  EXPECT_TRUE(has("--remote-debugging-address=127.0.0.1"));
  EXPECT_TRUE(has("--remote-debugging-port=0")) << "the browser picks a free port";
  EXPECT_TRUE(has("--remote-debugging-pipe")) << "our own calls never use the port";
  EXPECT_TRUE(has("--user-data-dir=/t/profile"));
  EXPECT_TRUE(has("--load-extension=/t/ext"));
  EXPECT_TRUE(has("--no-sandbox"));
  EXPECT_EQ(
      std::count_if(args.begin(), args.end(),
                    [](const std::string& a) { return a.starts_with("--disable-features="); }),
      1)
      << "Chromium reads only the last of several";
  EXPECT_NE(args[args.size() - 2].find("DisableLoadExtensionCommandLineSwitch"), std::string::npos);
  EXPECT_EQ(args.back(), "about:blank");

  auto plain = SessionBrowser::Arguments("/t/profile", "", false);
  EXPECT_EQ(std::count_if(plain.begin(), plain.end(),
                          [](const std::string& a) {
                            return a.starts_with("--load-extension") || a == "--no-sandbox";
                          }),
            0);
}

TEST(SessionBrowser, ReadsThePortFromTheActivePortFile) {
  struct Case {
    const char* text;
    std::optional<int> port;
  } cases[] = {
      {"36675\n/devtools/browser/2c0b\n", 36675},
      {"9222", 9222},
      {"", std::nullopt},
      {"0\n", std::nullopt},
      {"65536\n", std::nullopt},
      {"12ab\n", std::nullopt},
      {"-1\n", std::nullopt},
      {"99999999999999999999\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadDevToolsPort(c.text), c.port) << c.text;
}

}  // namespace
}  // namespace kwa::audit
