#include "audit/accessibility.h"

#include <algorithm>

#include "audit/extended_detail.h"
#include "audit/json_fields.h"
#include "platform/files.h"
#include "platform/process.h"

namespace kwa::audit {
namespace detail {
namespace {

/// The standard output of a found tool, whatever its exit status: pa11y exits 2 when it found
/// issues and a failed run may still have written a usable report. A run that could not start
/// gives "", which parses to nothing.
std::string RunForOutput(const std::string& program, const std::vector<std::string>& args,
                         const ToolTemp& temp) {
  platform::RunOptions opts;
  opts.out.capture = true;
  opts.env = temp.Env();
  auto run = platform::Run(program, args, opts);
  if (!run) return "";
  return run->out;
}

}  // namespace

std::vector<std::string> AxeArguments(const std::string& url, const BrowserSetup& browser) {
  // axe has no "--reporter": asked for one it exits 1 with nothing on stdout, which would read
  // as a page without violations. "--stdout" is its JSON output.
  std::vector<std::string> args = {url};
  if (!browser.chromedriver.empty()) {
    args.insert(args.end(), {"--chromedriver-path", browser.chromedriver,
                             "--chrome-options=no-sandbox,disable-gpu,disable-dev-shm-usage"});
  }
  args.push_back("--stdout");
  return args;
}

std::vector<AxeViolation> ParseAxeOutput(std::string_view out) {
  std::vector<AxeViolation> violations;
  auto parsed = json::Parse(out);
  if (!parsed) return violations;
  std::vector<const json::Json*> results;
  if (parsed->is_array()) {
    for (const auto& r : *parsed) results.push_back(&r);
  } else if (parsed->is_object()) {
    results.push_back(&*parsed);
  }
  for (const json::Json* result : results) {
    const json::Json* list = json::Path(*result, {"violations"});
    if (list == nullptr || !list->is_array()) continue;
    for (const auto& v : *list) {
      if (!v.is_object()) continue;
      AxeViolation a;
      a.ID = json::Text(v, "id");
      a.Impact = json::Text(v, "impact");
      a.Description = json::Text(v, "description");
      const json::Json* nodes = json::Path(v, {"nodes"});
      a.Nodes = nodes != nullptr && nodes->is_array() ? static_cast<int64_t>(nodes->size()) : 0;
      violations.push_back(std::move(a));
    }
  }
  return violations;
}

std::vector<AxeViolation> RunAxeWith(const std::string& url, const BrowserSetup& browser) {
  std::string axe = platform::LookPath("axe");
  if (axe.empty()) return {};
  ToolTemp temp = MakeToolTemp("web_audit_axe_");
  return ParseAxeOutput(RunForOutput(axe, AxeArguments(url, browser), temp));
}

std::string Pa11yConfig(const BrowserSetup& browser) {
  // Chromium's sandbox cannot run as root, and pa11y passes no browser flag from its command
  // line: only a config file can add "--no-sandbox". Its own browser download is skipped at
  // install time, so Debian's Chromium is named whenever it is there.
  if (!browser.root && browser.chromium.empty()) return "";
  json::Json launch = json::Json::object();
  if (!browser.chromium.empty()) launch["executablePath"] = browser.chromium;
  json::Json args = json::Json::array();
  if (browser.root) args.push_back("--no-sandbox");
  args.push_back("--disable-gpu");
  args.push_back("--disable-dev-shm-usage");
  launch["args"] = std::move(args);
  json::Json config = json::Json::object();
  config["chromeLaunchConfig"] = std::move(launch);
  return config.dump();
}

std::vector<std::string> Pa11yArguments(const std::string& url, const std::string& configPath) {
  std::vector<std::string> args = {url, "--reporter", "json"};
  if (!configPath.empty()) args.insert(args.end(), {"--config", configPath});
  return args;
}

std::vector<Pa11yIssue> ParsePa11yOutput(std::string_view out) {
  std::vector<Pa11yIssue> issues;
  auto parsed = json::Parse(out);
  if (!parsed || !parsed->is_array()) return issues;
  for (const auto& i : *parsed) {
    if (!i.is_object()) continue;
    issues.push_back({json::Text(i, "code"), json::Text(i, "type"), json::Text(i, "message")});
  }
  std::stable_partition(issues.begin(), issues.end(),
                        [](const Pa11yIssue& i) { return i.Type == "error"; });
  if (issues.size() > 20) issues.resize(20);
  return issues;
}

std::vector<Pa11yIssue> RunPa11yWith(const std::string& url, const BrowserSetup& browser) {
  std::string pa11y = platform::LookPath("pa11y");
  if (pa11y.empty()) return {};
  // The config file lives in the run's own temporary folder and goes with it.
  ToolTemp temp = MakeToolTemp("web_audit_pa11y_");
  std::string config = Pa11yConfig(browser);
  std::string configPath;
  if (!config.empty() && temp.dir) {
    std::string path = platform::JoinPath({temp.dir->path(), "pa11y.json"});
    if (platform::WriteFile(path, config, 0600)) configPath = path;
  }
  return ParsePa11yOutput(RunForOutput(pa11y, Pa11yArguments(url, configPath), temp));
}

}  // namespace detail

std::vector<AxeViolation> RunAxe(const std::string& url, const config::Config&) {
  return detail::RunAxeWith(url, DetectBrowserSetup());
}

std::vector<Pa11yIssue> RunPa11y(const std::string& url, const config::Config&) {
  return detail::RunPa11yWith(url, DetectBrowserSetup());
}

}  // namespace kwa::audit
