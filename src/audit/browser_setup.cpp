#include "audit/browser_setup.h"

#include <unistd.h>

namespace kwa::audit {

BrowserSetup DetectBrowserSetup() {
  BrowserSetup b;
  if (platform::Exists(kDebianChromedriver)) b.chromedriver = kDebianChromedriver;
  if (platform::Exists(kDebianChromium)) b.chromium = kDebianChromium;
  b.root = ::geteuid() == 0;
  return b;
}

std::vector<std::string> ToolTemp::Env() const {
  if (!dir) return {};
  return {"TMPDIR=" + dir->path()};
}

ToolTemp MakeToolTemp(const std::string& prefix) {
  ToolTemp t;
  if (auto d = platform::TempDir::Create(prefix)) t.dir.emplace(std::move(*d));
  return t;
}

}  // namespace kwa::audit
