// Writing results.json for sites of 100 to 10,000 pages: building the document from the
// site model and writing it atomically. Every page carries scores, metrics, several runs,
// opportunities, failing checks and axe and pa11y findings.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "discovery/page_facts.h"
#include "platform/files.h"
#include "report/display.h"
#include "report/results_json.h"

namespace {

using namespace kwa;

report::SiteReport sampleSite(int n, const std::string& dir) {
  report::SiteReport site;
  site.Cfg.ReportDir = dir;
  site.Cfg.BaseURL = "https://www.example.org";
  site.Cfg.Domain = "example.org";
  site.Cfg.AuditDateISO = "2026-12-15T10:00:00+00:00";
  site.Cfg.LHVersion = "12.8.2";
  site.Cfg.Categories = "performance,seo,accessibility,best-practices";
  site.Cfg.Runs = 3;
  site.Method = "crawler";
  for (int i = 0; i < n; ++i) {
    audit::AuditResult r;
    r.URL = "https://www.example.org/docs/section-" + std::to_string(i % 40) + "/page-" +
            std::to_string(i) + ".html";
    r.SafeName = "www_example_org_docs_page_" + std::to_string(i);
    r.Lighthouse.Audited = true;
    r.Lighthouse.Performance = 0.01 * (i % 101);
    r.Lighthouse.SEO = 0.9;
    r.Lighthouse.Accessibility = 0.77;
    r.Lighthouse.BestPractices = 1.0;
    r.Facts.StatusCode = discovery::WholeFactFromText("200");
    r.Facts.Indexability = discovery::IndexFactFromText("Indexable");
    r.Facts.WordCount = discovery::WholeFactFromText(std::to_string(300 + i));
    r.Facts.TitleLength = discovery::WholeFactFromText("52");
    r.Lighthouse.Metrics = {{2400.5}, {3100.0}, {900.25}, {120.0}, {0.05}, {1500.75}, {512000.0}};
    r.Lighthouse.Runs = {{70, 90, 77, 100}, {72, 90, 77, 100}, {69, 90, 77, 100}};
    r.Lighthouse.Opportunities = {
        {"Reduce unused JavaScript", "Est savings of 120 KiB", "unused-javascript"},
        {"Render blocking requests", "Est savings of 300 ms", "render-blocking-insight"}};
    r.Lighthouse.FailingChecks = {"Image alt text", "Color contrast"};
    r.Lighthouse.FailingAudits = {{"image-alt", "Image elements do not have `[alt]` attributes"},
                                  {"color-contrast",
                                   "Background and foreground colors do not have a "
                                   "sufficient contrast ratio."}};
    r.AxeRun = r.Pa11yRun = r.SitespeedRun = audit::ToolRun::Ran();
    r.AxeViolations = {{"image-alt", "critical", "Images must have alternate text", 3},
                       {"region", "moderate", "All page content should be contained", 5}};
    r.Pa11yIssues = {{"WCAG2AA.H37", "error", "Img element missing an alt attribute."},
                     {"WCAG2AA.G18", "error", "Insufficient contrast"}};
    r.Sitespeed = {"120 ms", "900 ms", "N/A", 87};
    site.Pages.push_back(std::move(r));
  }
  site.Avg = {70, 90, 77, 100};
  return site;
}

void BM_ResultsJSON(benchmark::State& state) {
  auto dir = platform::TempDir::Create("kwa_bench_results_");
  if (!dir) {
    state.SkipWithError(dir.error().Message.c_str());
    return;
  }
  const report::SiteReport site = sampleSite(static_cast<int>(state.range(0)), dir->Path());
  for (auto _ : state) {
    if (auto r = report::GenerateResultsJSON(site); !r) {
      state.SkipWithError(r.error().Message.c_str());
      return;
    }
  }
  auto file = platform::ReadFile(dir->Path() + "/results.json");
  state.counters["file_MB"] = file ? static_cast<double>(file->size()) / (1024.0 * 1024.0) : 0;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ResultsJSON)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The text alone, without the file: what the writer costs apart from the disk.
void BM_ResultsText(benchmark::State& state) {
  const report::SiteReport site = sampleSite(static_cast<int>(state.range(0)), "/nonexistent");
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = report::ResultsText(site);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["text_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ResultsText)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
