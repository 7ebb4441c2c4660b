#include "browser_script.h"

#include "platform/process.h"
#include "test_support.h"

namespace kwa::testing {

nlohmann::json RunBrowserScript(const std::string& script, const std::string& page) {
  using nlohmann::json;
  const std::string node = platform::LookPath("node");
  const std::string chromium = platform::LookPath("chromium");
  if (node.empty() || chromium.empty()) return json{{"skip", "node or chromium missing"}};
  // The global modules, where the set-up installs puppeteer-core.
  RunRequest npmRoot;
  npmRoot.Args = {"root", "-g"};
  ProgramRun root = RunProgram(platform::LookPath("npm"), npmRoot);
  std::string modules = root.Status == 0 ? root.Out : "";
  while (!modules.empty() && (modules.back() == '\n' || modules.back() == '\r')) modules.pop_back();
  RunRequest call;
  call.Args = {std::string(kSourceDir) + "/tests/browser/" + script, page, chromium};
  call.Env["NODE_PATH"] = modules;
  ProgramRun run = RunProgram(node, call);
  if ((run.Out + run.Err).find("Cannot find module 'puppeteer-core'") != std::string::npos) {
    return json{{"skip", "puppeteer-core missing (scripts/setup.sh)"}};
  }
  json seen = json::parse(run.Out, nullptr, false);
  if (run.Status != 0 || seen.is_discarded()) {
    return json{{"error", "status " + std::to_string(run.Status) + ": " + run.Out + run.Err}};
  }
  return seen;
}

}  // namespace kwa::testing
