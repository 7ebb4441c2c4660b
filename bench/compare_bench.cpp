// Comparing a run of 100 to 10,000 pages with its baseline: reading the baseline's
// results.json and working out every change, and the comparison alone. Each page of the
// baseline differs from its successor in scores and findings; a few pages come and go.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "compare/baseline.h"
#include "compare/comparison.h"
#include "pipeline/baseline_choice.h"
#include "report/results_json.h"

namespace {

using namespace kwa;

report::SiteReport sampleSite(int n, int shift) {
  report::SiteReport site;
  site.Cfg.AuditDateISO = "2026-12-15T10:00:00+00:00";
  site.Cfg.Runs = 3;
  for (int i = shift; i < n + shift; ++i) {
    audit::AuditResult r;
    r.URL = "https://www.example.org/docs/section-" + std::to_string(i % 40) + "/page-" +
            std::to_string(i) + ".html";
    r.Lighthouse.Audited = true;
    r.Lighthouse.Performance = 0.01 * ((i + shift * 7) % 101);
    r.Lighthouse.SEO = 0.9;
    r.Lighthouse.Accessibility = shift ? 0.8 : 0.77;
    r.Lighthouse.BestPractices = 1.0;
    r.Lighthouse.Runs = {{70, 90, 77, 100}, {72 + shift, 90, 77, 100}, {69, 90, 77, 100}};
    r.Lighthouse.FailingAudits = {{shift ? "link-name" : "image-alt", "Image elements lack alt"},
                                  {"color-contrast", "Contrast"}};
    r.AxeRun = r.Pa11yRun = audit::ToolRun::Ran();
    r.AxeViolations = {{shift ? "label" : "image-alt", "critical", "d", 3},
                       {"region", "moderate", "d", 5}};
    r.Pa11yIssues = {{"WCAG2AA.H37", "error", "m"},
                     {shift ? "WCAG2AA.F77" : "WCAG2AA.G18", "error", "m"}};
    site.Pages.push_back(std::move(r));
  }
  site.Avg = {70, 90, 77, 100};
  site.Site.ZAP.Alerts = {{"Medium", "CSP", 3}, {"Low", shift ? "Cookie" : "X-Content", 2}};
  return site;
}

/// The whole step of a run: the baseline's results.json read and compared.
void BM_CompareWithBaselineFile(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = report::ResultsDocument(sampleSite(n, 0)).dump(2);
  const report::SiteReport now = sampleSite(n, 3);
  size_t changes = 0;
  for (auto _ : state) {
    auto baseline = compare::ParseBaseline(text, "example.org_20261214_100000");
    if (!baseline) {
      state.SkipWithError(baseline.error().Message.c_str());
      return;
    }
    compare::Comparison c = compare::Compare(*baseline, pipeline::CurrentOf(now));
    changes = c.Pages.size();
    benchmark::DoNotOptimize(c);
  }
  state.counters["baseline_MB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  state.counters["pages_compared"] = static_cast<double>(changes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompareWithBaselineFile)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

/// The comparison alone, from a baseline already read.
void BM_Compare(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto baseline = compare::ParseBaseline(report::ResultsDocument(sampleSite(n, 0)).dump(), "x");
  if (!baseline) {
    state.SkipWithError(baseline.error().Message.c_str());
    return;
  }
  const report::SiteReport now = sampleSite(n, 3);
  for (auto _ : state) {
    compare::Comparison c = compare::Compare(*baseline, pipeline::CurrentOf(now));
    benchmark::DoNotOptimize(c);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Compare)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
