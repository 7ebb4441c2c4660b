#include "audit/browser_setup.h"

#include <unistd.h>

namespace kwa::audit {

BrowserSetup DetectBrowserSetup() {
  BrowserSetup b;
  if (platform::Exists(kDebianChromedriver)) b.Chromedriver = kDebianChromedriver;
  if (platform::Exists(kDebianChromium)) b.Chromium = kDebianChromium;
  b.Root = ::geteuid() == 0;
  return b;
}

std::vector<std::string> ToolTemp::Env() const {
  if (!Dir) return {};
  return {"TMPDIR=" + Dir->Path()};
}

ToolTemp MakeToolTemp(const std::string& prefix) {
  ToolTemp t;
  if (auto d = platform::TempDir::Create(prefix)) t.Dir.emplace(std::move(*d));
  return t;
}

}  // namespace kwa::audit
