#include "audit/accessibility.h"

#include <algorithm>
#include <optional>

#include "audit/extended_detail.h"
#include "audit/json_fields.h"
#include "audit/pa11y_session.h"
#include "audit/session_extension.h"
#include "platform/files.h"
#include "platform/process.h"

namespace kwa::audit {
namespace detail {
namespace {

/// Runs a found tool with the watchdog and both streams kept. Its exit status alone decides
/// nothing: pa11y exits 2 when it found issues, and a run that ended badly may still have
/// printed a usable report, so the caller reads the output first.
Result<platform::RunResult> runKept(const std::string& program,
                                    const std::vector<std::string>& args, const ToolTemp& temp) {
  platform::RunOptions opts;
  opts.Out.Capture = true;
  opts.Err.Capture = true;
  opts.Timeout = kAccessibilityTimeout;
  opts.Env = temp.Env();
  return platform::Run(program, args, opts);
}

/// Reads the output of a run with `parse`; a run that printed nothing readable comes back
/// Failed with the most telling reason (the run's own problem before "unreadable output").
template <class T, class Parse>
Checked<T> readRun(const Result<platform::RunResult>& run, Parse parse) {
  if (std::string problem = RunProblem(run, kAccessibilityTimeout); !problem.empty()) {
    return {ToolRun::Failed(problem), {}};
  }
  auto found = parse(run->Out);
  if (!found) {
    std::string why = found.error().Message;
    if (!run->Ok()) why += " (" + run->Describe() + ")";
    return {ToolRun::Failed(why), {}};
  }
  return {ToolRun::Ran(), std::move(*found)};
}

}  // namespace

std::string RunProblem(const Result<platform::RunResult>& run, std::chrono::seconds limit) {
  if (!run) return "could not start: " + run.error().Message;
  if (run->TimedOut) return "timed out after " + std::to_string(limit.count()) + " s";
  if (run->TermSignal != 0 ||
      (!run->Ok() && run->Out.find_first_not_of(" \t\r\n") == std::string::npos)) {
    return run->Describe();
  }
  return "";
}

std::vector<std::string> AxeArguments(const std::string& url, const BrowserSetup& browser,
                                      const std::string& extensionDir) {
  // axe has no "--reporter": asked for one it exits 1 with nothing on stdout, which would read
  // as a page without violations. "--stdout" is its JSON output.
  std::vector<std::string> args = {url};
  std::string chromeOptions;
  if (!browser.Chromedriver.empty()) {
    args.insert(args.end(), {"--chromedriver-path", browser.Chromedriver});
    chromeOptions = "no-sandbox,disable-gpu,disable-dev-shm-usage";
  }
  if (!extensionDir.empty()) {
    // Chromium loads an unpacked extension from the command line only with this feature off.
    if (!chromeOptions.empty()) chromeOptions += ",";
    chromeOptions += "load-extension=" + extensionDir +
                     ",disable-features=DisableLoadExtensionCommandLineSwitch";
  }
  if (!chromeOptions.empty()) args.push_back("--chrome-options=" + chromeOptions);
  args.push_back("--stdout");
  return args;
}

ExtensionFiles AxeSessionExtension(const config::Session& session) {
  return SessionExtension(session, true);
}

namespace {

/// Failing elements whose selectors are kept per rule; the count of all of them stays in
/// Nodes. A page with thousands of failing elements would otherwise carry every selector
/// through the journal and the grouping, and the first fifty name the problem.
constexpr size_t kMaxAxeTargets = 50;

/// One failing element's selector from axe's "target": a list with one selector per document
/// on the way to the element (the page, then each frame), where a step into shadow DOM is
/// itself a list of selectors (the host, then each shadow root). Every step is joined with
/// " > " in that order, so "iframe > #inner" is the element "#inner" inside the frame
/// "iframe"; "" when the target holds no selector.
std::string axeTarget(const json::Json& target) {
  std::string out;
  auto add = [&out](const json::Json& step) {
    if (!step.is_string() || step.get_ref<const std::string&>().empty()) return;
    if (!out.empty()) out += " > ";
    out += step.get_ref<const std::string&>();
  };
  if (target.is_string()) add(target);
  if (!target.is_array()) return out;
  for (const auto& step : target) {
    if (step.is_array()) {
      for (const auto& inner : step) add(inner);
    } else {
      add(step);
    }
  }
  return out;
}

}  // namespace

Result<std::vector<AxeViolation>> ParseAxeOutput(std::string_view out) {
  std::vector<AxeViolation> violations;
  auto parsed = json::Parse(out);
  if (!parsed) return Fail("unreadable output");
  std::vector<const json::Json*> results;
  if (parsed->is_array()) {
    for (const auto& r : *parsed) results.push_back(&r);
  } else if (parsed->is_object()) {
    results.push_back(&*parsed);
  }
  // A report without a single violations list is not axe's report of this page.
  bool any = false;
  for (const json::Json* result : results) {
    const json::Json* list = json::Path(*result, {"violations"});
    if (list == nullptr || !list->is_array()) continue;
    any = true;
    for (const auto& v : *list) {
      if (!v.is_object()) continue;
      AxeViolation a;
      a.ID = json::Text(v, "id");
      a.Impact = json::Text(v, "impact");
      a.Description = json::Text(v, "description");
      const json::Json* nodes = json::Path(v, {"nodes"});
      a.Nodes = nodes != nullptr && nodes->is_array() ? static_cast<int64_t>(nodes->size()) : 0;
      a.Help = json::Text(v, "help");
      if (a.Nodes > 0) {
        for (const auto& node : *nodes) {
          const json::Json* target = json::Path(node, {"target"});
          std::string selector = target != nullptr ? axeTarget(*target) : "";
          if (!selector.empty()) a.Targets.push_back(std::move(selector));
          if (a.Targets.size() == kMaxAxeTargets) break;
        }
      }
      violations.push_back(std::move(a));
    }
  }
  if (!any) return Fail("unreadable output");
  return violations;
}

Checked<std::vector<AxeViolation>> RunAxeWith(const std::string& url, const BrowserSetup& browser,
                                              const config::Session& session) {
  std::string axe = platform::LookPath("axe");
  if (axe.empty()) return {ToolRun::Failed("axe is not installed"), {}};
  std::optional<platform::TempDir> extension;
  if (!session.empty()) {
    // Without the extension axe would check the login page and call it this page. axe drives
    // its browser through ChromeDriver and gives us no way in to set cookies: they ride on
    // the extension's rule as a "Cookie" header, on the site's hosts alone.
    auto dir = WriteSessionExtension(session, true);
    if (!dir) return {ToolRun::Failed(kAxeNoSession), {}};
    extension = std::move(*dir);
  }
  ToolTemp temp = MakeToolTemp("web_audit_axe_");
  return readRun<std::vector<AxeViolation>>(
      runKept(axe, AxeArguments(url, browser, extension ? extension->Path() : ""), temp),
      ParseAxeOutput);
}

Checked<Pa11yFindings> RunPa11ySession(const std::string& url, const BrowserSetup& browser,
                                       const config::Session& session, const ToolTemp& temp) {
  // Without its session pa11y would check the login page and call it this page: every way
  // this cannot be set up fails the run.
  auto failed = [](const std::string& why) {
    return Checked<Pa11yFindings>{ToolRun::Failed("cannot send the session: " + why), {}};
  };
  auto package = Pa11yPackageFolder();
  if (!package) return failed(package.error().Message);
  if (platform::LookPath("node").empty()) return failed("node is not installed");
  auto dir = platform::TempDir::Create("web_audit_pa11y_session_");
  if (!dir) return failed(dir.error().Message);
  const std::string script = platform::JoinPath({dir->Path(), "pa11y-session.js"});
  const std::string settings = platform::JoinPath({dir->Path(), "settings.json"});
  if (auto w = platform::WriteFile(script, Pa11ySessionScript(), 0600); !w) {
    return failed(w.error().Message);
  }
  if (auto w = platform::WriteFile(settings, Pa11ySessionSettings(url, *package, browser, session),
                                   0600);
      !w) {
    return failed(w.error().Message);
  }
  return readRun<Pa11yFindings>(runKept("node", {script, settings}, temp), ParsePa11yOutput);
}

std::string Pa11yConfig(const BrowserSetup& browser, const config::Session& session) {
  // Chromium's sandbox cannot run as root, and pa11y passes no browser flag from its command
  // line: only a config file can add "--no-sandbox". Its own browser download is skipped at
  // install time, so Debian's Chromium is named whenever it is there.
  if (!browser.Root && browser.Chromium.empty() && session.empty()) return "";
  json::Json config = json::Json::object();
  if (!session.empty()) {
    json::Json headers = json::Json::object();
    for (const auto& h : session.RevealHeaders()) headers[h.Name] = h.Value;
    config["headers"] = std::move(headers);
  }
  if (!browser.Root && browser.Chromium.empty()) return config.dump();
  json::Json launch = json::Json::object();
  if (!browser.Chromium.empty()) launch["executablePath"] = browser.Chromium;
  json::Json args = json::Json::array();
  if (browser.Root) args.push_back("--no-sandbox");
  args.push_back("--disable-gpu");
  args.push_back("--disable-dev-shm-usage");
  launch["args"] = std::move(args);
  config["chromeLaunchConfig"] = std::move(launch);
  return config.dump();
}

std::vector<std::string> Pa11yArguments(const std::string& url, const std::string& configPath) {
  std::vector<std::string> args = {url, "--reporter", "json"};
  if (!configPath.empty()) args.insert(args.end(), {"--config", configPath});
  return args;
}

Result<Pa11yFindings> ParsePa11yOutput(std::string_view out) {
  Pa11yFindings found;
  auto& issues = found.Issues;
  auto parsed = json::Parse(out);
  if (!parsed || !parsed->is_array()) return Fail("unreadable output");
  for (const auto& i : *parsed) {
    if (!i.is_object()) continue;
    issues.push_back({json::Text(i, "code"), json::Text(i, "type"), json::Text(i, "message"),
                      json::Text(i, "selector")});
  }
  std::stable_partition(issues.begin(), issues.end(),
                        [](const Pa11yIssue& i) { return i.Type == "error"; });
  found.Errors = std::count_if(issues.begin(), issues.end(),
                               [](const Pa11yIssue& i) { return i.Type == "error"; });
  return found;
}

Checked<Pa11yFindings> RunPa11yWith(const std::string& url, const BrowserSetup& browser,
                                    const config::Session& session) {
  std::string pa11y = platform::LookPath("pa11y");
  if (pa11y.empty()) return {ToolRun::Failed("pa11y is not installed"), {}};
  ToolTemp temp = MakeToolTemp("web_audit_pa11y_");
  if (!session.empty()) return RunPa11ySession(url, browser, session, temp);
  // The config may hold the session: a file only we can read, gone after the run.
  std::string config = Pa11yConfig(browser, session);
  std::optional<platform::TempFile> configFile;
  if (!config.empty()) {
    auto file = platform::PrivateTempFile("web_audit_pa11y_", ".json", config);
    if (file) {
      configFile = std::move(*file);
    } else if (!session.empty()) {
      // Without its session pa11y would check the login page and call it this page.
      return {ToolRun::Failed("could not write its session file: " + file.error().Message), {}};
    }
  }
  return readRun<Pa11yFindings>(
      runKept(pa11y, Pa11yArguments(url, configFile ? configFile->Path() : ""), temp),
      ParsePa11yOutput);
}

}  // namespace detail

Checked<std::vector<AxeViolation>> RunAxe(const std::string& url, const config::Config& cfg) {
  return detail::RunAxeWith(url, DetectBrowserSetup(), cfg.Session);
}

Checked<Pa11yFindings> RunPa11y(const std::string& url, const config::Config& cfg) {
  return detail::RunPa11yWith(url, DetectBrowserSetup(), cfg.Session);
}

}  // namespace kwa::audit
