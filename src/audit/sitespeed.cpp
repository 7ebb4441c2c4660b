#include "audit/sitespeed.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "audit/extended_detail.h"
#include "audit/json_fields.h"
#include "audit/resource_address.h"
#include "platform/files.h"
#include "platform/process.h"

namespace kwa::audit {
namespace detail {
namespace {

/// "%.0f ms" of a number at the first path that holds one; nullopt when none does.
std::optional<std::string> millis(const json::Json& statistics,
                                  std::initializer_list<std::initializer_list<const char*>> paths) {
  for (auto path : paths) {
    if (auto v = json::Number(json::Path(statistics, path))) return FormatWhole(*v) + " ms";
  }
  return std::nullopt;
}

std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> SitespeedArguments(const std::string& url, const std::string& folder,
                                            const BrowserSetup& browser,
                                            const std::string& configPath) {
  std::vector<std::string> args = {url, "--outputFolder", folder, "--plugins.remove",
                                   "html,screenshot,assets,domains", "--browsertime.iterations",
                                   "1", "--silent",
                                   // Without this plugin today's sitespeed.io writes no JSON.
                                   "--plugins.add", "analysisstorer"};
  if (!browser.Chromedriver.empty()) {
    // Its own driver download is skipped at install time, there is no display, and Chromium
    // needs its sandbox off where we run as root.
    args.insert(args.end(), {"--browsertime.chrome.chromedriverPath", browser.Chromedriver,
                             "--browsertime.chrome.args", "no-sandbox"});
    // Options on the command line would override the config file's.
    if (configPath.empty()) {
      args.insert(args.end(), {"--browsertime.headless", "true", "--browsertime.xvfb", "false"});
    }
  }
  if (!configPath.empty()) args.insert(args.end(), {"--config", configPath});
  return args;
}

std::string SitespeedSessionConfig(const config::Session& session, int display) {
  json::Json bt = json::Json::object();
  json::Json headers = json::Json::array();
  for (const auto& h : session.RevealHeaders()) {
    if (h.Name != "Cookie") headers.push_back(h.Name + ":" + h.Value);
  }
  json::Json cookies = json::Json::array();
  for (const auto& c : session.RevealCookiePairs()) cookies.push_back(c);
  if (!headers.empty()) bt["requestheader"] = std::move(headers);
  if (!cookies.empty()) bt["cookie"] = std::move(cookies);
  bt["headless"] = false;
  bt["xvfb"] = true;
  bt["xvfbParams"] = {{"display", display}};
  json::Json config = json::Json::object();
  config["browsertime"] = std::move(bt);
  return config.dump();
}

std::string FindSitespeedSummary(const std::string& folder) {
  // The site summary when there is one (older releases); today's releases write only the
  // per-page summary. In both cases the last match in walk order wins.
  std::string summary, pageSummary;
  for (const auto& file : platform::WalkFiles(folder)) {
    std::string name = baseName(file);
    if (name == "browsertime.summary.json") summary = file;
    if (name == "browsertime.pageSummary.json") pageSummary = file;
  }
  return summary.empty() ? pageSummary : summary;
}

SitespeedMetrics SitespeedFromSummary(std::string_view text) {
  SitespeedMetrics m = SitespeedNotMeasured();
  auto parsed = json::Parse(text);
  if (!parsed || !parsed->is_object()) return m;
  const json::Json* stats = json::Path(*parsed, {"statistics"});
  if (stats == nullptr || !stats->is_object()) return m;

  if (auto v = millis(*stats, {{"timings", "ttfb", "median"}})) m.TTFB = *v;
  if (auto v = millis(*stats,
                      {{"timings", "pageLoad", "median"}, {"timings", "fullyLoaded", "median"}})) {
    m.FullyLoaded = *v;
  }
  if (auto v = millis(*stats, {{"visualMetrics", "SpeedIndex", "median"}})) m.SpeedIndex = *v;
  for (auto path : {std::initializer_list<const char*>{"coach", "score", "median"},
                    {"coach", "coachAdvice", "advice", "score", "median"}}) {
    if (auto v = json::Number(json::Path(*stats, path))) {
      m.CoachScore = json::Truncate(*v);
      break;
    }
  }
  return m;
}

std::vector<CoachAdvice> CoachAdviceFromSummary(std::string_view text) {
  std::vector<CoachAdvice> out;
  auto parsed = json::Parse(text);
  const json::Json* categories = parsed ? json::Path(*parsed, {"advice"}) : nullptr;
  if (categories == nullptr || !categories->is_object()) return out;
  for (const auto& [category, body] : categories->items()) {
    const json::Json* list = json::Path(body, {"adviceList"});
    if (list == nullptr || !list->is_object()) continue;
    for (const auto& [key, advice] : list->items()) {
      const std::optional<double> score = json::Number(json::Path(advice, {"score"}));
      if (!score || *score >= 100) continue;
      CoachAdvice a;
      a.ID = json::Text(advice, "id");
      if (a.ID.empty()) a.ID = key;
      a.Title = json::Text(advice, "title");
      a.Score = json::Truncate(*score);
      a.Category = category;
      if (const json::Json* offending = json::Path(advice, {"offending"});
          offending != nullptr && offending->is_array()) {
        for (const auto& resource : *offending) {
          if (!resource.is_string()) continue;
          std::string address = ResourceAddress(resource.get_ref<const std::string&>());
          if (address.empty()) continue;
          if (std::find(a.Offending.begin(), a.Offending.end(), address) == a.Offending.end()) {
            a.Offending.push_back(std::move(address));
          }
        }
      }
      out.push_back(std::move(a));
    }
  }
  return out;
}

Checked<SitespeedMetrics> RunSitespeedWith(const std::string& url, const BrowserSetup& browser,
                                           const config::Session& session) {
  auto failed = [](std::string why) {
    return Checked<SitespeedMetrics>{ToolRun::Failed(std::move(why)), SitespeedNotMeasured()};
  };
  std::string sitespeed = platform::LookPath("sitespeed.io");
  if (sitespeed.empty()) return failed("sitespeed.io is not installed");
  // The session needs the virtual display; without it the run would measure the login page.
  std::optional<platform::TempFile> configFile;
  if (!session.empty()) {
    if (platform::LookPath("Xvfb").empty()) return failed(kSitespeedNoSession);
    // A display of this process's own, so runs of other programs on the machine do not meet.
    const int display = 1000 + static_cast<int>(::getpid() % 30000);
    auto file = platform::PrivateTempFile("web_audit_ss_session_", ".json",
                                          SitespeedSessionConfig(session, display));
    if (!file) return failed(std::string(kSitespeedNoSession) + ": " + file.error().Message);
    configFile = std::move(*file);
  }
  // A fresh, unguessable folder per page; it and everything in it go on every way out.
  auto work = platform::TempDir::Create("ss_");
  if (!work) return failed("no work folder: " + work.error().Message);
  // Chromium's own leftovers stay inside the work folder too.
  std::string tmp = platform::JoinPath({work->Path(), ".tmp"});
  platform::RunOptions opts;
  if (::mkdir(tmp.c_str(), 0700) == 0) opts.Env = {"TMPDIR=" + tmp};
  opts.Timeout = kSitespeedTimeout;
  auto run = platform::Run(
      sitespeed,
      SitespeedArguments(url, work->Path(), browser, configFile ? configFile->Path() : ""), opts);
  if (!run) return failed("could not start: " + run.error().Message);
  if (run->TimedOut) {
    return failed("timed out after " + std::to_string(kSitespeedTimeout.count()) + " s");
  }

  // The summary decides, not the exit status: a run may end badly after writing it.
  std::string summary = FindSitespeedSummary(work->Path());
  if (summary.empty()) {
    return failed(run->Ok() ? "no summary written"
                            : "no summary written (" + run->Describe() + ")");
  }
  auto text = platform::ReadFile(summary);
  if (!text) return failed("summary unreadable: " + text.error().Message);
  auto parsed = json::Parse(*text);
  if (!parsed || !parsed->is_object()) return failed("unreadable summary");
  SitespeedMetrics metrics = SitespeedFromSummary(*text);
  // The coach's page summary sits beside the browsertime one; without it (an older release
  // writing a site summary) there is no advice to give.
  const std::string coach = summary.substr(0, summary.rfind('/') + 1) + "coach.pageSummary.json";
  if (platform::Exists(coach)) {
    if (auto advice = platform::ReadFile(coach)) metrics.Advice = CoachAdviceFromSummary(*advice);
  }
  return {ToolRun::Ran(), std::move(metrics)};
}

}  // namespace detail

Checked<SitespeedMetrics> RunSitespeed(const std::string& url, const config::Config& cfg) {
  // The cookies this page's own request would carry; browsertime sets them for its host.
  return detail::RunSitespeedWith(url, DetectBrowserSetup(), cfg.Session.ForRequest(url));
}

}  // namespace kwa::audit
