// The history store at the size a long-lived site reaches: an SQLite store of 1,000 runs of
// 500 pages of one site (scores, metrics, three Lighthouse runs per page, tool states, issues,
// finding groups and the results.json of each). Timed: the trend the reports read for the site
// (the last 20 runs, each page aligned), and the write of one more run of 500 pages. The
// store's size on disk is reported beside them.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "discovery/page_facts.h"
#include "history/store.h"
#include "platform/files.h"
#include "report/results_json.h"
#include "synthetic_page.h"

namespace {

using namespace kwa;

constexpr size_t kRuns = 1000;
constexpr size_t kPages = 500;

/// Run `run` of the site: dated an hour after the one before.
report::SiteReport Report(size_t run) {
  report::SiteReport r;
  r.Cfg.Domain = "www.example.org";
  r.Cfg.BaseURL = "https://www.example.org";
  char date[48];
  std::snprintf(date, sizeof date, "2026-%02zu-%02zuT%02zu:00:00+00:00", 1 + run / 672,
                1 + (run / 24) % 28, run % 24);
  r.Cfg.AuditDateISO = date;
  r.Cfg.ReportDir = "/reports/www.example.org_" + std::to_string(run);
  r.Cfg.Categories = "performance,seo,accessibility,best-practices";
  r.Cfg.Runs = 3;
  r.Cfg.LHVersion = "12.8.2";
  for (size_t i = 0; i < kPages; ++i) r.Pages.push_back(bench::SyntheticPage(i, run));
  r.PlannedPages = kPages;
  r.Avg = {50, 90, 77, 100};
  for (size_t g = 0; g < 30; ++g) {
    findings::Group group;
    group.Fingerprint = std::to_string(1000000000000000 + g);
    group.Key = "lighthouse:audit-" + std::to_string(g);
    group.Title = "Audit " + std::to_string(g);
    group.Pages = {r.Pages[g].URL};
    r.Findings.Groups.push_back(group);
  }
  return r;
}

/// The store, filled once for every benchmark of the program.
struct Filled {
  std::optional<platform::TempDir> Dir;
  std::string Path;
  std::optional<history::Store> Store;
  std::string Results;

  Filled() {
    Dir = std::move(*platform::TempDir::Create("kwa-history-bench-"));
    Path = platform::JoinPath({Dir->Path(), "history.sqlite"});
    Store = std::move(*history::Store::Open("sqlite:" + Path));
    Results = report::ResultsText(Report(0));
    for (size_t run = 0; run < kRuns; ++run) {
      history::RunMeta meta;
      meta.ResultsText = Results;
      if (auto written = Store->Write(Report(run), meta); !written) {
        std::fprintf(stderr, "%s\n", written.error().Message.c_str());
        std::abort();
      }
    }
  }
  double Megabytes() const {
    double bytes = 0;
    for (const auto& f : platform::WalkFiles(Dir->Path())) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(f, ec);
      if (!ec) bytes += static_cast<double>(size);
    }
    return bytes / (1024.0 * 1024.0);
  }
};

Filled& Store() {
  static Filled filled;
  return filled;
}

void BM_TrendOfOneSite(benchmark::State& state) {
  auto& filled = Store();
  const report::SiteReport now = Report(kRuns + 1000);
  for (auto _ : state) {
    auto trend = filled.Store->TrendOf(now);
    if (!trend || trend->Runs.size() != 21) state.SkipWithError("no trend");
    benchmark::DoNotOptimize(trend);
  }
  state.counters["store_MB"] = filled.Megabytes();
}
BENCHMARK(BM_TrendOfOneSite)->Unit(benchmark::kMillisecond);

void BM_WriteRunOf500Pages(benchmark::State& state) {
  auto& filled = Store();
  size_t next = kRuns + 2000;
  for (auto _ : state) {
    state.PauseTiming();
    const report::SiteReport r = Report(next++);
    history::RunMeta meta;
    meta.ResultsText = filled.Results;
    state.ResumeTiming();
    if (!filled.Store->Write(r, meta)) state.SkipWithError("not written");
  }
  state.counters["store_MB"] = filled.Megabytes();
}
BENCHMARK(BM_WriteRunOf500Pages)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
