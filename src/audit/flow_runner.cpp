#include "audit/flow_runner.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "audit/browser_setup.h"
#include "audit/flow_runner_detail.h"
#include "audit/json_fields.h"
#include "audit/lighthouse_detail.h"
#include "audit/session_browser.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "platform/settings_json.h"
#include "platform/text.h"

namespace kwa::audit {
namespace detail {
namespace {

using ::kwa::audit::json::Json;
using ::kwa::audit::json::Member;

/// The global packages a replay imports, each with the name a user would install it by.
constexpr const char* kFlowModules[] = {"lighthouse", "@puppeteer/replay", "puppeteer-core"};

/// The categories a mode scores: a timespan only performance, a snapshot what a page's state
/// shows (Lighthouse also gives a snapshot a performance score, made of the few checks a
/// still page allows, which is no measure of its speed).
bool modeScores(FlowMode mode, std::string_view category) {
  switch (mode) {
    case FlowMode::Navigation:
      return true;
    case FlowMode::Timespan:
      return category == "performance";
    case FlowMode::Snapshot:
      return category != "performance";
  }
  return false;
}

/// Leaves in `run` only what the step's mode measures: the other categories not available,
/// a timespan's metrics only layout shift and blocking time, a snapshot's none, and the
/// findings and checks of the categories kept.
void keepModeValues(FlowMode mode, LighthouseRun& run) {
  if (!modeScores(mode, "performance")) run.Performance = NotAvailable();
  if (!modeScores(mode, "accessibility")) run.Accessibility = NotAvailable();
  if (!modeScores(mode, "best-practices")) run.BestPractices = NotAvailable();
  if (!modeScores(mode, "seo")) run.SEO = NotAvailable();
  if (mode == FlowMode::Timespan) {
    PageMetrics kept;
    kept.CLS = run.Metrics.CLS;
    kept.TBT = run.Metrics.TBT;
    run.Metrics = kept;
  } else if (mode == FlowMode::Snapshot) {
    run.Metrics = PageMetrics{};
    run.Opportunities.clear();
  }
  if (mode == FlowMode::Navigation) return;
  std::unordered_set<std::string> kept;
  std::erase_if(run.Findings, [&](const LighthouseFinding& f) {
    if (!modeScores(mode, f.Category) || f.Category.empty()) return true;
    kept.insert(f.ID);
    return false;
  });
  // A failing check is one of the findings; one whose category is not the mode's goes.
  std::vector<std::string> checks;
  std::vector<AuditRef> audits;
  for (size_t i = 0; i < run.FailingAudits.size(); ++i) {
    if (!kept.contains(run.FailingAudits[i].ID)) continue;
    audits.push_back(run.FailingAudits[i]);
    if (i < run.FailingChecks.size()) checks.push_back(run.FailingChecks[i]);
  }
  run.FailingAudits = std::move(audits);
  run.FailingChecks = std::move(checks);
}

/// "step 4 (click)": a Recorder step as the reasons name it.
std::string recorderStep(size_t index, const FlowRecording& recording, std::string_view type) {
  std::string name = "step " + std::to_string(index);
  std::string kind =
      index >= 1 && index <= recording.Steps.size() ? recording.Steps[index - 1].Type : "";
  if (kind.empty()) kind = std::string(type);
  return kind.empty() ? name : name + " (" + kind + ")";
}

/// The last line of `out` that is a JSON object: the manifest. The libraries may write lines
/// of their own before it.
std::optional<Json> manifestOf(std::string_view out) {
  std::vector<std::string_view> lines = platform::Split(out, '\n');
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    std::string_view line = platform::Trim(*it);
    if (line.empty()) continue;
    auto parsed = json::Parse(line);
    if (parsed && parsed->is_object()) return parsed;
    return std::nullopt;
  }
  return std::nullopt;
}

/// The step's own Lighthouse report in the flow report, read into `step`; why not when it
/// cannot be.
std::optional<std::string> readStepReport(const Json* flowSteps, const Json& entry,
                                          FlowStep& step) {
  const Json* index = Member(entry, "result");
  const Json* lhr = nullptr;
  if (flowSteps != nullptr && index != nullptr && index->is_number_unsigned() &&
      index->get<size_t>() < flowSteps->size()) {
    lhr = Member((*flowSteps)[index->get<size_t>()], "lhr");
  }
  if (lhr == nullptr || !lhr->is_object()) {
    return "Lighthouse's report of this step is missing from the flow report";
  }
  if (const Json* error = Member(*lhr, "runtimeError"); error != nullptr && error->is_object()) {
    std::string message = json::Text(*error, "message");
    if (message.empty()) message = json::Text(*error, "code");
    return "Lighthouse could not measure it: " + (message.empty() ? "an error" : message);
  }
  AuditResult read;
  const std::string text = lhr->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!ReadLighthouseReport(text, read)) return "Lighthouse's report of this step is unreadable";
  step.Run = std::move(read.Lighthouse);
  keepModeValues(step.Mode, step.Run);
  if (step.Mode == FlowMode::Timespan) {
    if (const Json* inp = json::Path(*lhr, {"audits", "interaction-to-next-paint"})) {
      std::optional<double> value = json::Number(Member(*inp, "numericValue"));
      if (value && std::isfinite(*value)) step.INP.Value = value;
      std::string shown = json::Text(*inp, "displayValue");
      if (!shown.empty()) step.INP.Shown = std::move(shown);
    }
  }
  step.Run.Audited = true;
  return std::nullopt;
}

}  // namespace

std::string FlowRunnerSettings(const FlowRecording& recording, const std::vector<FlowStep>& plan,
                               const config::Config& cfg, const FlowReplaySetup& setup) {
  Json steps = Json::array();
  for (const FlowStep& s : plan) {
    std::string name = RecorderStepsText(s, recording);
    if (!name.empty()) name[0] = platform::AsciiUpper(name.substr(0, 1))[0];
    steps.push_back({{"mode", std::string(FlowModeName(s.Mode))},
                     {"first", s.First},
                     {"last", s.Last},
                     {"name", std::move(name)}});
  }
  Json categories = Json::array();
  for (const std::string& c : platform::SplitList(cfg.Categories)) categories.push_back(c);
  Json browser = Json::object();
  if (setup.Port > 0) {
    browser["port"] = setup.Port;
  } else {
    Json args = Json::array();
    if (setup.Root) args.push_back("--no-sandbox");
    args.push_back("--disable-gpu");
    args.push_back("--disable-dev-shm-usage");
    browser["executablePath"] = setup.Chrome;
    browser["args"] = std::move(args);
  }
  return Json{{"modules", setup.Modules},
              {"recording", recording.Text},
              {"title", recording.Title},
              {"plan", std::move(steps)},
              {"device", config::DeviceName(setup.Device)},
              {"categories", std::move(categories)},
              {"stepTimeout", setup.StepLimit.count()},
              {"limit", setup.Limit.count()},
              {"browser", std::move(browser)},
              // The session's cookies are in the browser's storage; a reset would clear them.
              {"disableStorageReset", setup.Port > 0},
              {"outBase", setup.OutBase}}
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string MissingFlowModules(const std::string& modules) {
  for (const char* name : kFlowModules) {
    if (!platform::Exists(platform::JoinPath({modules, name, "package.json"}))) {
      return std::string(name) + " is not installed (run scripts/setup.sh)";
    }
  }
  return "";
}

void FailFlowRun(FlowRun& run, const std::string& reason) {
  for (size_t i = 0; i < run.Steps.size(); ++i) {
    FlowStep& step = run.Steps[i];
    step.State = i == 0 ? FlowStepState::Failed : FlowStepState::NotRun;
    step.Reason = i == 0 ? reason : "the replay did not start";
    step.Run = LighthouseRun{};
    step.Run.Device = run.Device;
    step.INP = Metric{};
  }
  run.FailedAt = 0;
  run.Reason = reason;
}

bool ReadFlowOutcome(std::string_view out, std::string_view flowReport,
                     const FlowRecording& recording, FlowRun& run) {
  std::optional<Json> manifest = manifestOf(out);
  if (!manifest) return false;
  const Json* entries = Member(*manifest, "steps");
  std::optional<Json> report;
  if (!flowReport.empty()) report = json::Parse(flowReport);
  const Json* flowSteps = report ? Member(*report, "steps") : nullptr;
  if (flowSteps != nullptr && !flowSteps->is_array()) flowSteps = nullptr;

  const std::optional<int64_t> at = json::WholeOrDigits(Member(*manifest, "failedAt"));
  run.FailedAt = at && *at > 0 ? static_cast<size_t>(*at) : 0;
  const std::string error = platform::PrintableText(json::Text(*manifest, "error"));
  const std::string where =
      run.FailedAt > 0 ? recorderStep(run.FailedAt, recording, json::Text(*manifest, "failedType"))
                       : "";
  // The Recorder step is kept apart (FailedAt, its type in the recording): every reader names
  // it in its own words, so the reason is the error alone.
  run.Reason = run.FailedAt > 0 && error.empty() ? "an error" : error;
  const std::string notRun =
      run.FailedAt > 0 ? "the replay stopped at " + where : "the replay stopped before it";

  for (size_t i = 0; i < run.Steps.size(); ++i) {
    FlowStep& step = run.Steps[i];
    step.Run = LighthouseRun{};
    step.INP = Metric{};
    const Json* entry =
        entries != nullptr && entries->is_array() && i < entries->size() ? &(*entries)[i] : nullptr;
    const std::string state = entry != nullptr ? json::Text(*entry, "state") : "";
    if (state == "measured") {
      if (auto why = readStepReport(flowSteps, *entry, step)) {
        step.State = FlowStepState::Failed;
        step.Reason = *why;
        if (!report && !error.empty()) step.Reason += " (" + error + ")";
        step.Run = LighthouseRun{};
      } else {
        step.State = FlowStepState::Measured;
        step.Reason.clear();
      }
    } else if (state == "failed") {
      step.State = FlowStepState::Failed;
      step.Reason = run.Reason.empty() ? "the replay failed during it" : run.Reason;
    } else {
      step.State = FlowStepState::NotRun;
      step.Reason = notRun;
    }
    step.Run.Device = run.Device;
  }
  return true;
}

std::chrono::milliseconds FlowReplayLimit(const FlowRecording& recording,
                                          const std::vector<FlowStep>& plan,
                                          std::chrono::milliseconds stepLimit) {
  // Lighthouse waits up to 45 s for a page to load and then audits it.
  constexpr std::chrono::seconds kStart{120}, kPerMeasurement{90};
  return kStart + kPerMeasurement * static_cast<int64_t>(plan.size()) +
         stepLimit * static_cast<int64_t>(recording.Steps.size());
}

}  // namespace detail

namespace {

/// Longest our own browser for a logged-in replay may take to start and take the session.
constexpr std::chrono::seconds kSessionBrowserLimit{30};
/// How long the script has past its own limit to print its manifest and end.
constexpr std::chrono::seconds kScriptGrace{60};
/// Longest `npm root -g` may take.
constexpr std::chrono::seconds kNpmLimit{60};

/// The global Node modules folder, or why a replay cannot find what it imports.
Result<std::string> flowModules() {
  if (platform::LookPath("node").empty()) return Fail("node is not installed");
  if (platform::LookPath("npm").empty()) {
    return Fail("npm is not installed (the replay finds its Node modules with it)");
  }
  platform::RunOptions options;
  options.Out.Capture = true;
  options.Timeout = kNpmLimit;
  auto run = platform::Run("npm", {"root", "-g"}, options);
  if (!run) return Fail(run.error().Message);
  if (run->Interrupted) return Fail("interrupted");
  std::string root(platform::Trim(run->Out));
  if (!run->Ok() || root.empty()) {
    return Fail("\"npm root -g\" gave no folder (" + run->Describe() + ")");
  }
  if (std::string missing = detail::MissingFlowModules(root); !missing.empty()) {
    return Fail(missing);
  }
  return root;
}

/// The browser the script starts: the configured one (a name looked up on PATH), else
/// Debian's Chromium.
std::string chromeFor(const config::Config& cfg) {
  if (cfg.ChromeBin.empty()) return kDebianChromium;
  if (cfg.ChromeBin.find('/') != std::string::npos) return cfg.ChromeBin;
  std::string found = platform::LookPath(cfg.ChromeBin);
  return found.empty() ? cfg.ChromeBin : found;
}

/// The files a replay writes under `outBase` for a plan of `steps` measurements.
std::vector<std::string> reportFiles(const std::string& outBase, size_t steps) {
  std::vector<std::string> files = {outBase + ".flow.report.html", outBase + ".flow.report.json"};
  for (size_t n = 1; n <= steps; ++n) {
    files.push_back(outBase + ".step" + std::to_string(n) + ".report.html");
  }
  return files;
}

/// One replay of `recording` on `run.Device`, its files under `fileStem` in the report
/// folder. False when an interrupt cut it: the device then has no run.
bool replayOn(const FlowRecording& recording, const config::Config& cfg, const std::string& modules,
              const std::string& fileStem, FlowRun& run) {
  const std::string outBase = platform::JoinPath({cfg.ReportDir, fileStem});
  // A replay that ends earlier than one before it must not leave that one's reports behind
  // under its own names.
  for (const std::string& f : reportFiles(outBase, run.Steps.size())) platform::RemoveAll(f);

  detail::FlowReplaySetup setup{.Modules = modules,
                                .Device = run.Device,
                                .OutBase = platform::AbsolutePath(outBase),
                                .Chrome = chromeFor(cfg),
                                .Root = DetectBrowserSetup().Root};

  // A replay with a session runs in a browser of ours holding it as a browser holds it, as a
  // page's measurement does; the script attaches to its port. It ends with this replay.
  std::unique_ptr<SessionBrowser> browser;
  if (!cfg.Session.empty()) {
    auto launched = SessionBrowser::Launch(setup.Chrome, cfg.Session, recording.FirstURL,
                                           SessionBrowser::Clock::now() + kSessionBrowserLimit);
    if (!launched) {
      if (platform::Interrupted()) return false;
      detail::FailFlowRun(
          run, "the session could not be put into the browser: " + launched.error().Message);
      return true;
    }
    browser = std::move(*launched);
    setup.Port = browser->Port();
  }

  // The script, its settings (the recording may hold what a user typed) and the browser's
  // profile all go into one private folder, removed with it.
  ToolTemp temp = MakeToolTemp("web_audit_flow_");
  if (!temp.Dir) {
    detail::FailFlowRun(run, "no private temporary folder could be made for the replay");
    return true;
  }
  const std::string script = platform::JoinPath({temp.Dir->Path(), "flow_runner.mjs"});
  const std::string settings = platform::JoinPath({temp.Dir->Path(), "settings.json"});
  const auto plan = run.Steps;
  setup.Limit = detail::FlowReplayLimit(recording, plan, setup.StepLimit);
  if (auto w = platform::WriteFile(script, scripts::flow_runner, 0600); !w) {
    detail::FailFlowRun(run, "the replay script could not be written: " + w.error().Message);
    return true;
  }
  if (auto w = platform::WriteFile(settings,
                                   detail::FlowRunnerSettings(recording, plan, cfg, setup), 0600);
      !w) {
    detail::FailFlowRun(run, "the replay settings could not be written: " + w.error().Message);
    return true;
  }

  platform::RunOptions options;
  options.Out.Capture = true;
  options.Err.Capture = true;
  options.Err.Console = cfg.InfoMode;
  options.Env = temp.Env();
  // The script ends a replay that outlasts its limit itself, with a manifest; this one is for
  // a script that hangs beyond that.
  options.Timeout = setup.Limit + kScriptGrace;
  if (cfg.InfoMode) console::Debug("flow replay: node " + script + " " + settings);
  auto ran = platform::Run("node", {script, settings}, options);
  browser.reset();
  // Lighthouse copies its settings into the reports; whatever of the session a page echoes
  // is masked as well.
  for (const std::string& f : reportFiles(outBase, plan.size())) {
    if (platform::Exists(f)) (void)config::ScrubFile(f, cfg.Session);
  }
  if (ran && ran->Interrupted) return false;

  std::string flowReport;
  if (auto text = platform::ReadFile(outBase + ".flow.report.json")) flowReport = *text;
  if (!ran) {
    detail::FailFlowRun(run, "node could not be started: " + ran.error().Message);
  } else if (ran->TimedOut) {
    detail::FailFlowRun(run, "the replay did not end within " +
                                 std::to_string(options.Timeout.count() / 1000) + " s");
  } else if (!detail::ReadFlowOutcome(ran->Out, flowReport, recording, run)) {
    // The script prints its manifest whatever happens to the replay: without one it died.
    std::vector<std::string_view> lines = platform::Split(platform::Trim(ran->Err), '\n');
    std::string last(platform::Trim(lines.back()));
    detail::FailFlowRun(run, "the replay script failed (" + ran->Describe() + ")" +
                                 (last.empty() ? "" : ": " + platform::PrintableText(last)));
  }
  // A step's reason may quote the page (an address, a selector); it holds no secret either.
  run.Reason = config::Scrub(run.Reason, cfg.Session);
  for (FlowStep& step : run.Steps) step.Reason = config::Scrub(step.Reason, cfg.Session);
  const bool measured = std::any_of(run.Steps.begin(), run.Steps.end(), [](const FlowStep& s) {
    return s.State == FlowStepState::Measured;
  });
  if (measured && platform::Exists(outBase + ".flow.report.html")) {
    run.ReportStem = fileStem;
  }
  return true;
}

}  // namespace

Status FlowRunnerReady() {
  auto modules = flowModules();
  if (!modules) return std::unexpected(modules.error());
  return {};
}

FlowResult RunFlow(const FlowRecording& recording, const std::string& stem,
                   const config::Config& cfg, std::chrono::milliseconds devicePause) {
  FlowResult result{.Recording = recording, .Stem = stem, .Runs = {}};
  const std::vector<config::Device> devices = config::DevicesOf(cfg);
  const bool several = devices.size() > 1;
  // Node and the modules are looked for once: a replay on the next device would find the
  // same.
  std::optional<Result<std::string>> modules;
  for (size_t i = 0; i < devices.size(); ++i) {
    // The site gets the same rest between two devices' replays as between two pages.
    if (i > 0 && platform::WaitForInterrupt(devicePause)) break;
    if (platform::Interrupted()) break;
    if (!modules) modules = flowModules();
    if (platform::Interrupted()) break;

    FlowRun run;
    run.Device = devices[i];
    run.Steps = PlanFlow(recording.Steps);
    for (FlowStep& step : run.Steps) step.Run.Device = run.Device;
    const std::string device = config::DeviceName(run.Device);
    if (several) {
      console::Info("flow " + recording.Name + " on " + device + " (" + std::to_string(i + 1) +
                    " of " + std::to_string(devices.size()) + " devices)");
    }
    if (!*modules) {
      detail::FailFlowRun(run, modules->error().Message);
    } else if (!replayOn(recording, cfg, **modules, several ? stem + "." + device : stem, run)) {
      break;  // interrupted: this device has no run
    }
    result.Runs.push_back(std::move(run));
  }
  return result;
}

}  // namespace kwa::audit
