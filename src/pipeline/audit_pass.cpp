#include "pipeline/audit_pass.h"

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "audit/accessibility.h"
#include "audit/lighthouse.h"
#include "audit/observatory.h"
#include "audit/siteone.h"
#include "audit/sitespeed.h"
#include "audit/zap.h"
#include "pipeline/skip.h"
#include "platform/console.h"

namespace kwa::pipeline {
namespace {

/// Counts the running background tasks of a site. Raised on the main thread before a task
/// starts (so the wait cannot miss it) and lowered by the task on every way out.
class TaskCounter {
 public:
  void Raise() { running_.fetch_add(1); }
  void Lower() {
    running_.fetch_sub(1);
    running_.notify_all();
  }
  void WaitForZero() {
    for (int n = running_.load(); n != 0; n = running_.load()) running_.wait(n);
  }

 private:
  std::atomic<int> running_{0};
};

/// Starts one background task. `body` returns the error text to store when it throws.
std::jthread StartTask(TaskCounter& counter, std::function<void()> body,
                       std::function<void(const std::string&)> on_exception) {
  counter.Raise();
  return std::jthread([&counter, body = std::move(body), on_exception = std::move(on_exception)] {
    struct Lowering {
      TaskCounter& c;
      ~Lowering() { c.Lower(); }
    } lower{counter};
    try {
      body();
    } catch (const std::exception& e) {
      on_exception(e.what());
    } catch (...) {
      on_exception("unknown failure");
    }
  });
}

}  // namespace

AuditPass RunAuditPass(const config::Config& cfg, const DiscoveryOutcome& pages,
                       const std::string& skipTools, std::chrono::milliseconds pagePause) {
  console::Line("\n\033[1m━━━ Auditing ━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\033[0m\n");

  AuditPass pass;
  const SkipSet skip = parseSkip(skipTools);
  auto runs = [&skip](const char* tool) { return skip.count(tool) == 0; };

  if (runs("observatory")) {
    console::Info("Running Mozilla Observatory...");
    pass.siteData.Observatory = audit::RunObservatory(cfg.Domain, cfg);
    console::Ok("Observatory grade: " + pass.siteData.Observatory.Grade + " (" +
                pass.siteData.Observatory.Score + ")");
  }

  TaskCounter counter;
  std::vector<std::jthread> tasks;
  audit::SiteAuditData& site = pass.siteData;
  if (runs("zap")) {
    tasks.push_back(StartTask(
        counter,
        [&cfg, &site] {
          console::Info("Starting OWASP ZAP baseline scan (background)...");
          site.ZAP = audit::RunZAP(cfg.BaseURL, cfg);
        },
        [&site](const std::string& what) {
          site.ZAP = {{}, what};
        }));
  }
  if (runs("siteone")) {
    tasks.push_back(StartTask(
        counter,
        [&cfg, &site] {
          console::Info("Starting SiteOne Crawler (background)...");
          site.SiteOne = audit::RunSiteOne(cfg.BaseURL, cfg);
        },
        [&site](const std::string& what) {
          site.SiteOne = {};
          site.SiteOne.Error = what;
        }));
  }

  audit::StemSet stems;
  const size_t n = pages.urls.size();
  for (size_t i = 0; i < n; ++i) {
    const std::string& url = pages.urls[i];
    console::Line("  [" + std::to_string(i + 1) + "/" + std::to_string(n) + "] \033[1m" + url +
                  "\033[0m");
    if (cfg.InfoMode) console::Debug("Running Lighthouse for: " + url);
    audit::AuditResult res = audit::RunLighthouse(url, cfg, stems);

    if (auto m = pages.metrics.find(url); m != pages.metrics.end()) {
      res.StatusCode = m->second.StatusCode;
      res.Indexability = m->second.Indexability;
      res.WordCount = m->second.WordCount;
      res.TitleLength = m->second.TitleLength;
    } else {
      res.StatusCode = res.Indexability = res.WordCount = res.TitleLength = audit::kNA;
    }

    if (runs("axe")) res.AxeViolations = audit::RunAxe(url, cfg);
    if (runs("pa11y")) res.Pa11yIssues = audit::RunPa11y(url, cfg);
    if (runs("sitespeed")) res.Sitespeed = audit::RunSitespeed(url, cfg);

    res.ObservatoryGrade = site.Observatory.Grade;
    res.ObservatoryScore = site.Observatory.Score;
    pass.results.push_back(std::move(res));

    if (i + 1 < n) std::this_thread::sleep_for(pagePause);
  }

  // No report may be written before both background scans have stored their results.
  counter.WaitForZero();
  tasks.clear();
  return pass;
}

}  // namespace kwa::pipeline
