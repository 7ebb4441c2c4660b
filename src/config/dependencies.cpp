#include "config/dependencies.h"

#include <atomic>
#include <system_error>
#include <thread>

#include "config/config.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "platform/text.h"

namespace kwa::config {
namespace {

/// What differs between the four npm-installed tools.
struct NpmTool {
  const char* Command;
  const char* Package;
  bool NpmMissingIsError;
  const char* NpmMissing;
  const char* Installing;
  const char* Failed;  ///< followed by the error text
  const char* Installed;
};

bool found(const char* command) {
  return !platform::LookPath(command).empty();
}

void checkNpmTool(const NpmTool& t) {
  // After an interrupt no install is started (and none reported as failed).
  if (found(t.Command) || platform::Interrupted()) return;
  if (!found("npm")) {
    if (t.NpmMissingIsError) {
      console::Err(t.NpmMissing);
    } else {
      console::Warn(t.NpmMissing);
    }
    return;
  }
  console::Warn(t.Installing);
  platform::RunOptions live;
  live.Out.Console = true;
  live.Err.Console = true;
  auto run = platform::Run("npm", {"install", "-g", t.Package}, live);
  if (!run || !run->Ok()) {
    console::Err(std::string(t.Failed) + platform::RunFailure(run));
    return;
  }
  console::Ok(t.Installed);
}

}  // namespace

void CheckLighthouse() {
  checkNpmTool({"lighthouse", "lighthouse", true,
                "npm not found. Please install Node.js (https://nodejs.org) then run: npm install "
                "-g lighthouse",
                "Lighthouse not found. Attempting to install via npm...",
                "Failed to install Lighthouse: ", "Lighthouse installed successfully."});
}

void CheckSitespeed() {
  checkNpmTool({"sitespeed.io", "sitespeed.io", false,
                "npm not found — sitespeed.io cannot be auto-installed.",
                "sitespeed.io not found. Installing via npm...",
                "Failed to install sitespeed.io: ", "sitespeed.io installed successfully."});
}

void CheckAxe() {
  checkNpmTool({"axe", "@axe-core/cli", false,
                "npm not found — @axe-core/cli cannot be auto-installed.",
                "axe not found. Installing @axe-core/cli via npm...",
                "Failed to install @axe-core/cli: ", "@axe-core/cli installed successfully."});
}

void CheckPa11y() {
  checkNpmTool({"pa11y", "pa11y", false, "npm not found — pa11y cannot be auto-installed.",
                "pa11y not found. Installing via npm...",
                "Failed to install pa11y: ", "pa11y installed successfully."});
}

void CheckWget() {
  if (found("wget")) return;
  console::Warn("wget not found. Attempting to install...");
  console::Err("Cannot auto-install wget on this OS. Please install it manually.");
}

void CheckDocker() {
  if (found("docker")) return;
  // The SiteOne crawler needs Docker only when its own program is not installed.
  if (found("siteone-crawler")) {
    console::Warn("Docker not found — ZAP will be skipped; SiteOne runs natively.");
  } else {
    console::Warn("Docker not found — ZAP and SiteOne will be skipped.");
  }
}

void CheckAndInstallDependencies(bool discoveryOnly) {
  console::Info("Checking dependencies...");
  if (discoveryOnly) {
    CheckWget();
    return;
  }
  CheckLighthouse();
  CheckWget();
  CheckSitespeed();
  CheckAxe();
  CheckPa11y();
  CheckDocker();
}

std::string FindScreamingFrog() {
  for (const char* app :
       {"/Applications/Screaming Frog SEO Spider.app/Contents/MacOS/ScreamingFrogSEOSpiderLauncher",
        "/Applications/Screaming Frog SEO Spider.app/Contents/MacOS/ScreamingFrogSEOSpider"}) {
    if (platform::Exists(app)) return app;
  }
  return platform::LookPath("screamingfrogseospider");
}

namespace {

/// A tool to list: where it is, and the arguments that make it print its version (none: it
/// is listed without being started).
struct VersionProbe {
  const char* Name;
  std::string Path;
  std::vector<std::string> Args;
};

std::string firstLine(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    std::string_view trimmed = platform::Trim(line, " \t\r");
    if (!trimmed.empty()) return std::string(trimmed);
    pos = end + 1;
  }
  return "";
}

/// How many tools are asked for their version at the same time.
constexpr int kVersionWorkers = 3;

std::string askVersion(const VersionProbe& p, std::chrono::milliseconds timeout) {
  if (p.Args.empty()) return "version not asked";
  platform::RunOptions opts;
  opts.Out.Capture = true;
  opts.Err.Capture = true;
  opts.Timeout = timeout;
  auto run = platform::Run(p.Path, p.Args, opts);
  if (!run) return "version unknown (" + run.error().Message + ")";
  if (run->TimedOut) {
    return "version unknown (no answer within " + std::to_string(timeout.count()) + " ms)";
  }
  std::string line = firstLine(run->Out);
  if (line.empty()) line = firstLine(run->Err);  // pdfunite, for one, answers there
  if (!run->Ok()) return "version unknown (" + run->Describe() + ")";
  return line.empty() ? "version unknown (no output)" : line;
}

}  // namespace

std::vector<ToolVersion> ToolVersions(std::chrono::milliseconds timeout) {
  const std::vector<std::string> dashVersion = {"--version"};
  std::vector<VersionProbe> probes = {
      {"node", platform::LookPath("node"), dashVersion},
      {"npm", platform::LookPath("npm"), dashVersion},
      {"lighthouse", platform::LookPath("lighthouse"), dashVersion},
      {"chromium", FindChrome(), dashVersion},
      {"chromedriver", platform::LookPath("chromedriver"), dashVersion},
      {"axe", platform::LookPath("axe"), dashVersion},
      {"pa11y", platform::LookPath("pa11y"), dashVersion},
      {"sitespeed.io", platform::LookPath("sitespeed.io"), dashVersion},
      {"wget", platform::LookPath("wget"), dashVersion},
      {"docker", platform::LookPath("docker"), dashVersion},
      {"siteone-crawler", platform::LookPath("siteone-crawler"), dashVersion},
      {"pdfunite", platform::LookPath("pdfunite"), {"-v"}},
      {"pdftk", platform::LookPath("pdftk"), dashVersion},
      {"gs", platform::LookPath("gs"), dashVersion},
      // A licensed desktop program: starting it only to read a number is too much.
      {"screamingfrogseospider", FindScreamingFrog(), {}},
  };
  std::vector<ToolVersion> out(probes.size());
  for (size_t i = 0; i < probes.size(); ++i) {
    out[i].Name = probes[i].Name;
    out[i].Path = probes[i].Path;
    if (probes[i].Path.empty()) out[i].Version = "not found";
  }
  // A few at a time: most of them are Node programs that take seconds of CPU just to start,
  // and all at once on a small machine would push each past its time limit.
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < probes.size(); i = next++) {
      if (!probes[i].Path.empty()) out[i].Version = askVersion(probes[i], timeout);
    }
  };
  {
    std::vector<std::jthread> workers;
    for (int w = 1; w < kVersionWorkers; ++w) {  // this thread is one of them
      try {
        workers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // fewer helpers, or none: this thread works through the rest below
      }
    }
    work();
  }  // the helpers join here
  return out;
}

}  // namespace kwa::config
