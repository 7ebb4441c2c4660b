#include "config/dependencies.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/process.h"

namespace kwa::config {
namespace {

/// What differs between the four npm-installed tools.
struct NpmTool {
  const char* command;
  const char* package;
  bool npm_missing_is_error;
  const char* npm_missing;
  const char* installing;
  const char* failed;  ///< followed by the error text
  const char* installed;
};

bool Found(const char* command) {
  return !platform::LookPath(command).empty();
}

void CheckNpmTool(const NpmTool& t) {
  // After an interrupt no install is started (and none reported as failed).
  if (Found(t.command) || platform::Interrupted()) return;
  if (!Found("npm")) {
    if (t.npm_missing_is_error) {
      console::Err(t.npm_missing);
    } else {
      console::Warn(t.npm_missing);
    }
    return;
  }
  console::Warn(t.installing);
  platform::RunOptions live;
  live.out.console = true;
  live.err.console = true;
  auto run = platform::Run("npm", {"install", "-g", t.package}, live);
  if (!run || !run->ok()) {
    console::Err(std::string(t.failed) + platform::RunFailure(run));
    return;
  }
  console::Ok(t.installed);
}

}  // namespace

void checkLighthouse() {
  CheckNpmTool({"lighthouse", "lighthouse", true,
                "npm not found. Please install Node.js (https://nodejs.org) then run: npm install "
                "-g lighthouse",
                "Lighthouse not found. Attempting to install via npm...",
                "Failed to install Lighthouse: ", "Lighthouse installed successfully."});
}

void checkSitespeed() {
  CheckNpmTool({"sitespeed.io", "sitespeed.io", false,
                "npm not found — sitespeed.io cannot be auto-installed.",
                "sitespeed.io not found. Installing via npm...",
                "Failed to install sitespeed.io: ", "sitespeed.io installed successfully."});
}

void checkAxe() {
  CheckNpmTool({"axe", "@axe-core/cli", false,
                "npm not found — @axe-core/cli cannot be auto-installed.",
                "axe not found. Installing @axe-core/cli via npm...",
                "Failed to install @axe-core/cli: ", "@axe-core/cli installed successfully."});
}

void checkPa11y() {
  CheckNpmTool({"pa11y", "pa11y", false, "npm not found — pa11y cannot be auto-installed.",
                "pa11y not found. Installing via npm...",
                "Failed to install pa11y: ", "pa11y installed successfully."});
}

void checkWget() {
  if (Found("wget")) return;
  console::Warn("wget not found. Attempting to install...");
  console::Err("Cannot auto-install wget on this OS. Please install it manually.");
}

void checkDocker() {
  if (Found("docker")) return;
  console::Warn("Docker not found — ZAP and SiteOne will be skipped.");
}

void CheckAndInstallDependencies() {
  console::Info("Checking dependencies...");
  checkLighthouse();
  checkWget();
  checkSitespeed();
  checkAxe();
  checkPa11y();
  checkDocker();
}

std::string FindScreamingFrog() {
  for (const char* app :
       {"/Applications/Screaming Frog SEO Spider.app/Contents/MacOS/ScreamingFrogSEOSpiderLauncher",
        "/Applications/Screaming Frog SEO Spider.app/Contents/MacOS/ScreamingFrogSEOSpider"}) {
    if (platform::Exists(app)) return app;
  }
  return platform::LookPath("screamingfrogseospider");
}

}  // namespace kwa::config
