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
#include "synthetic_page.h"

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
    site.Pages.push_back(bench::SyntheticPage(static_cast<size_t>(i)));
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
